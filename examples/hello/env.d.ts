// Types of the values that zoruze puts in place of import.meta.env.* when it compiles.
interface ImportMetaEnv {
  readonly PUBLIC_GREETING: string;
  readonly MODE: string;
  readonly DEV: boolean;
  readonly PROD: boolean;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
