// Importing a 1 MB SVG file in the page: a grid of copies of a real icon's
// paths, each copy in its own translated group, read, screened, parsed by
// the platform's XML parser and mapped onto editable shapes.
import { importSvgFile } from '../../frontend/selection/svgImport';

/** The paths of Adwaita's user-trash-symbolic icon (adwaita-icon-theme 43). */
const ICON_PATHS = [
  'm 1 3 h 14 c 0.550781 0 1 0.449219 1 1 s -0.449219 1 -1 1 h -14 c -0.550781 0 -1 -0.449219 -1 -1 s 0.449219 -1 1 -1 z m 0 0',
  'm 4 4 v -1.5 c 0 -1.386719 1.113281 -2.5 2.5 -2.5 h 2.980469 c 1.382812 0 2.5 1.113281 2.5 2.5 v 1.5 h -2 v -1.5 c 0 -0.269531 -0.230469 -0.5 -0.5 -0.5 h -2.980469 c -0.269531 0 -0.5 0.230469 -0.5 0.5 v 1.5 z m 0 0',
  'm 4 4 v 9 c 0 0.546875 0.453125 1 1 1 h 6 c 0.546875 0 1 -0.453125 1 -1 v -9 h 2 v 9 c 0 1.660156 -1.339844 3 -3 3 h -6 c -1.660156 0 -3 -1.339844 -3 -3 v -9 z m 0 0',
  'm 7 7 v 5 c 0 0.277344 -0.222656 0.5 -0.5 0.5 s -0.5 -0.222656 -0.5 -0.5 v -5 c 0 -0.277344 0.222656 -0.5 0.5 -0.5 s 0.5 0.222656 0.5 0.5 z m 0 0',
  'm 10 7 v 5 c 0 0.277344 -0.222656 0.5 -0.5 0.5 s -0.5 -0.222656 -0.5 -0.5 v -5 c 0 -0.277344 0.222656 -0.5 0.5 -0.5 s 0.5 0.222656 0.5 0.5 z m 0 0',
];

/** An SVG document of about `bytes` bytes. */
export function largeSvg(bytes: number): string {
  const copy = (i: number) =>
    `<g transform="translate(${(i % 40) * 20} ${Math.floor(i / 40) * 20})" fill="#2e3436">${ICON_PATHS.map((d) => `<path d="${d}"/>`).join('')}</g>\n`;
  const head = '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800" viewBox="0 0 800 800">\n';
  const parts = [head];
  let length = head.length + 6;
  for (let i = 0; length < bytes; i += 1) {
    const next = copy(i);
    parts.push(next);
    length += next.length;
  }
  parts.push('</svg>');
  return parts.join('');
}

export interface SvgImportFigures {
  bytes: number;
  shapes: number;
  units: number;
  runs: number[];
  medianMs: number;
}

/** Imports the same 1 MB file `runs` times and answers the wall times. */
export async function measure(runs = 7, bytes = 1_000_000): Promise<SvgImportFigures> {
  const text = largeSvg(bytes);
  const file = new File([text], 'large.svg', { type: 'image/svg+xml' });
  const times: number[] = [];
  let shapes = 0;
  let units = 0;
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    const symbol = await importSvgFile(file);
    times.push(performance.now() - start);
    shapes = symbol.shapes.length;
    units = symbol.shapes.reduce((sum, shape) => sum + 1 + (shape.nodes?.length ?? 0) + (shape.contours ?? []).reduce((n, c) => n + c.length, 0), 0);
  }
  const sorted = [...times].sort((a, b) => a - b);
  return { bytes: file.size, shapes, units, runs: times.map((time) => Math.round(time)), medianMs: Math.round(sorted[Math.floor(sorted.length / 2)]) };
}
