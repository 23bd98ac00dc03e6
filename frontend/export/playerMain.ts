// The start of the script that exported pages carry: the record is taken from
// the global name `animation` and played on the page's canvas.
import { startPlayer } from './playerRuntime';

void startPlayer(globalThis as { animation?: never });
