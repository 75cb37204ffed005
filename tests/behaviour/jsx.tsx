const items = ["a", "b"];
function Item(props: { label: string }) { return <li>{props.label}</li>; }
const spread = { id: "s", title: "t" };
const tree = (
  <div class="root" hidden data-x="1">
    text   with   spaces
    <Item label="one" key="k1" />
    {items.map((i) => <Item label={i} key={i} />)}
    <>
      frag
    </>
    <span {...spread} key="after" />
  </div>
);
console.log(JSON.stringify(tree));
