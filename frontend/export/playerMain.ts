// The start of the script that exported pages carry: the page's inline record
// is taken from the global name `animation` and played on the page's canvas.
import { startPlayer } from './playerRuntime';

startPlayer(globalThis as { animation?: never });
