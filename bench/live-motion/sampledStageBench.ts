// The sampled stage with 100 sampled units: ten tracks of ten rectangles,
// each track remembered over frames 0–10. Figures, medians in milliseconds:
// the stage's presentation of frame 4 (the generated poses, their pickable
// items and the drawable artwork), and the capture of all 100 units as one
// sampled selection (capture, resolution of every unit and its track,
// disposal) — what a selection-set handle drag re-captures at its press.
import { minimalProject, rectangle } from '../../frontend/document/fixtures/fixtures';
import type { Project } from '../../frontend/document/records';
import { createRememberedMotion } from '../../frontend/motion/rememberedMotion';
import { captureSampledSelection } from '../../frontend/motion/sampledCapture';
import { prepareSampledStage } from '../../frontend/live-motion/sampledStage';

const TRACKS = 10;
const PER_TRACK = 10;
const ROUNDS = 15;

export function sampledUnits(): Project {
  const project = minimalProject();
  project.duration = 20;
  project.layers = Array.from({ length: TRACKS }, (_, track) => {
    const row = (dx: number) => Array.from({ length: PER_TRACK }, (_, index) => rectangle(`s${track}-${index}`, { x: index * 20 + dx, y: track * 20 }));
    return { id: `t${track}`, name: `Track ${track + 1}`, visible: true, locked: false, keys: [{ frame: 0, shapes: row(0) }, { frame: 10, shapes: row(100) }] };
  });
  for (const layer of project.layers) createRememberedMotion(project, [layer.id], 0, 10, 'linear');
  return project;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function time(run: () => void): number {
  const runs: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const start = performance.now();
    run();
    runs.push(performance.now() - start);
  }
  return median(runs);
}

export function runSampledStageBench() {
  const project = sampledUnits();
  const requests = project.layers.flatMap((layer) => layer.keys[0].shapes.map((shape) => ({ layerId: layer.id, shapeId: shape.id })));
  const presentationMs = time(() => void prepareSampledStage(project, 4, false));
  const captureMs = time(() => {
    const selection = captureSampledSelection(() => ({ project, revision: 0, frame: 4 }));
    try {
      if (selection.resolveSelection(requests).units.length !== requests.length) throw new Error('Not every sampled unit was captured.');
    } finally {
      selection.dispose();
    }
  });
  return { units: requests.length, tracks: TRACKS, rounds: ROUNDS, presentationMs, captureMs };
}
