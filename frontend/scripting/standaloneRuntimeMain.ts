// The standalone runtime script of exported interactive pages: it runs once,
// on the page that carries it, after the page's controls and program.
import { startStandaloneRuntime } from './standaloneRuntime';

startStandaloneRuntime(document);
