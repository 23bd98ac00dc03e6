// Promotion of a sampled complete outer group of 50 rectangles that moves as
// one rigid group through a remembered span of frames 0–10: the span split at
// frame 4 into two spans that reproduce the motion, the new key's members
// moved (or turned about their joint pivot), both spans refreshed and the
// result validated — everything a single group promotion prepares before its
// publication. Figure: milliseconds per promotion, median.
import { movingGroup, shapesAt } from '../../frontend/live-motion/fixtures/promotionTracks';
import { promoteSampledGroup, type SampledPoseEdit } from '../../frontend/motion/sampledPosePromotion';

export const MEMBERS = 50;
const ROUNDS = 30;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function time(edit: SampledPoseEdit): number {
  const project = movingGroup(MEMBERS);
  const sampled = shapesAt(project, 'track', 4);
  const owner = { layerId: 'track', shapeId: 'm0', start: 0, end: 10, frame: 4, groupId: 'g', shapeIds: sampled.map((shape) => shape.id) };
  const runs: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const start = performance.now();
    promoteSampledGroup(project, owner, sampled, edit, () => {});
    runs.push(performance.now() - start);
  }
  return median(runs);
}

export function runPromotionBench() {
  return { members: MEMBERS, rounds: ROUNDS, moveMs: time({ offset: { x: 0, y: 10 } }), rotateMs: time({ degrees: 30 }) };
}
