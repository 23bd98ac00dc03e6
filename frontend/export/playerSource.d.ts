// The player of exported pages as script text, built by the front end's Vite configuration.
declare module 'virtual:tavrin-player-source' {
  const source: string;
  export default source;
}

// The script artwork page's runtime as script text.
declare module 'virtual:tavrin-script-artwork-source' {
  const source: string;
  export default source;
}

// The addresses of the standalone runtime and the engine worker of interactive pages, served beside the editor.
declare module 'virtual:tavrin-standalone-script' {
  export const runtime: string;
  export const worker: string;
}
