// In-browser benchmark of the whole-layer normalisation (figures in ../wholeKeyFigures.ts); the
// seeds come from the page's query (?seeds=1000,1001), by default those of the Node runner.
import { measureWholeKey } from '../wholeKeyFigures';

const seeds = (new URLSearchParams(location.search).get('seeds') ?? '1000,1001,1002').split(',').map(Number);
// Started after the page has loaded, so that the long synchronous work does not hold the load event.
(window as unknown as { benchResult: Promise<unknown> }).benchResult = new Promise((resolve) => setTimeout(resolve, 0)).then(() => ({
  figures: measureWholeKey(seeds),
}));
