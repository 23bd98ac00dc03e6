// In-browser benchmark of merged paint (figures in ../mergeFigures.ts).
import { measureMerge } from '../mergeFigures';

// Started after the page has loaded, so that the long synchronous work does not hold the load event.
(window as unknown as { benchResult: Promise<unknown> }).benchResult = new Promise((resolve) => setTimeout(resolve, 0)).then(() => measureMerge());
