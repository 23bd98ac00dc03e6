// The player of exported pages as script text, built by the front end's Vite configuration.
declare module 'virtual:tavrin-player-source' {
  const source: string;
  export default source;
}
