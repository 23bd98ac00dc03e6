// Validation of one root layer that holds many live motion spans, each between
// two neighbouring keys: the layer's own live-span rules, and the whole
// document's validation around it.
import type { LiveMotionSpan } from '../../frontend/document/motionRecords';
import type { Project, Shape } from '../../frontend/document/records';
import { validateLiveMotionSpans } from '../../frontend/document/liveSpans';
import { validateProject } from '../../frontend/document/validateProject';

function marker(frame: number): Shape {
  return { id: 'dot', kind: 'rectangle', x: frame % 900, y: 20, width: 20, height: 20, rotation: 0, strokeWidth: 1, fill: '#aa3300', stroke: '#000000', points: [] };
}

/** A document whose one layer has a key on every frame and a live span between each pair. */
export function liveSpanDocument(spans: number): Project {
  const liveMotionSpans: LiveMotionSpan[] = Array.from({ length: spans }, (_, index) => ({
    id: `span-${index}`,
    start: index,
    end: index + 1,
    ease: 'linear',
    path: { startX: 0, startY: -10, endX: 0, endY: -10 },
  }));
  return {
    schemaVersion: 59,
    id: 'bench',
    name: 'Live spans',
    width: 960,
    height: 540,
    fps: 24,
    background: '#ffffff',
    duration: spans + 2,
    assets: [],
    layers: [
      {
        id: 'route',
        name: 'Route',
        visible: true,
        locked: false,
        keys: Array.from({ length: spans + 1 }, (_, frame) => ({ frame, shapes: [marker(frame)] })),
        liveMotionSpans,
      },
    ],
  } as Project;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export interface LiveSpanFigures {
  spans: number;
  /** The layer's live-span rules alone, median and range over the rounds. */
  layer: { median: number; min: number; max: number };
  /** The whole document's validation. */
  document: { median: number; min: number; max: number };
}

export function runLiveSpanBench(spans: number, rounds = 5): LiveSpanFigures {
  const project = liveSpanDocument(spans);
  const layer = project.layers[0];
  const layerTimes: number[] = [];
  const documentTimes: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    let start = performance.now();
    validateLiveMotionSpans(layer, project.duration, undefined);
    layerTimes.push(performance.now() - start);
    start = performance.now();
    validateProject(project);
    documentTimes.push(performance.now() - start);
  }
  const figures = (times: number[]) => ({ median: median(times), min: Math.min(...times), max: Math.max(...times) });
  return { spans, layer: figures(layerTimes), document: figures(documentTimes) };
}
