const mode: string = import.meta.env.MODE;
function shadow(process: { env: { NODE_ENV: string } }) { return process.env.NODE_ENV; }
console.log(mode, import.meta.env.DEV, import.meta.env.PROD, shadow({ env: { NODE_ENV: "local" } }));
