// Path command lists: the outline form every painter and flattener reads.
import { cos, sin } from '../base/deterministicMath';

export type PathCommand =
  | ['M', number, number]
  | ['L', number, number]
  | ['C', number, number, number, number, number, number]
  | ['Z'];

/** The circle constant of four-cubic ellipses and rounded corners. */
export const KAPPA = 0.5522847498307936;

/** Appends one closed ellipse of four cubics, starting at angle 0. */
export function appendEllipse(list: PathCommand[], cx: number, cy: number, rx: number, ry: number, angle = 0): void {
  const ca = angle === 0 ? 1 : cos(angle);
  const sa = angle === 0 ? 0 : sin(angle);
  const px = (u: number, v: number) => cx + u * ca - v * sa;
  const py = (u: number, v: number) => cy + u * sa + v * ca;
  const k = KAPPA;
  list.push(['M', px(rx, 0), py(rx, 0)]);
  const quarter = (u1: number, v1: number, u2: number, v2: number, u3: number, v3: number) =>
    list.push(['C', px(u1, v1), py(u1, v1), px(u2, v2), py(u2, v2), px(u3, v3), py(u3, v3)]);
  quarter(rx, k * ry, k * rx, ry, 0, ry);
  quarter(-k * rx, ry, -rx, k * ry, -rx, 0);
  quarter(-rx, -k * ry, -k * rx, -ry, 0, -ry);
  quarter(k * rx, -ry, rx, -k * ry, rx, 0);
  list.push(['Z']);
}

/** Maps every coordinate of a command list through a point function. */
export function mapCommands(commands: PathCommand[], map: (x: number, y: number) => [number, number]): PathCommand[] {
  return commands.map((command): PathCommand => {
    switch (command[0]) {
      case 'M':
      case 'L': {
        const [x, y] = map(command[1], command[2]);
        return [command[0], x, y];
      }
      case 'C': {
        const [x1, y1] = map(command[1], command[2]);
        const [x2, y2] = map(command[3], command[4]);
        const [x, y] = map(command[5], command[6]);
        return ['C', x1, y1, x2, y2, x, y];
      }
      default:
        return ['Z'];
    }
  });
}
