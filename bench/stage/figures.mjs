// What the stage benchmarks share: the window size both engines measure in
// (the desktop main window's default size) and the printed line of figures.

export const WINDOW = { width: 1440, height: 960 };

export function printFigures(result, label = '') {
  console.log(
    `${label}${result.shapes} shapes on a ${result.canvas} stage: ${result.repaintMs.toFixed(2)} ms per full repaint, ` +
      `${result.panRepaintMs.toFixed(2)} ms per pan repaint, ${result.panFps.toFixed(1)} fps over 5 s of pan`,
  );
}
