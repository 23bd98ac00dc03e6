// The presentation plan of a document of 1,000 root nodes (buttons with movie
// clips in their Up pose, movie clips, graphics holding both, plain boxes):
// median milliseconds to compile the graphic plan with its button lifetimes,
// and to present one frame (discovery, button state clocks and the frozen
// resolved presentation) once playback runs.
import { freezeSnapshot } from '../../frontend/base/plainData';
import { largeFixture } from '../../frontend/presentation/fixtures/presentationFixtures';
import { compileButtonLifetimes, compileGraphicPlan } from '../../frontend/presentation/graphicPlan';
import { createProjectMovieClock } from '../../frontend/motion/movieClock';
import { createPresentationSampler } from '../../frontend/presentation/resolvedPresentation';

const NODES = 1000;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export interface Timing {
  medianMs: number;
  minMs: number;
  maxMs: number;
}

export interface PlanFigures {
  nodes: number;
  buttons: number;
  rounds: number;
  plan: Timing;
  frame: Timing;
}

const timing = (times: number[]): Timing => ({ medianMs: median(times), minMs: Math.min(...times), maxMs: Math.max(...times) });

export function runPlanBench(rounds = 21): PlanFigures {
  const planTimes: number[] = [];
  let buttons = 0;
  for (let round = 0; round < rounds + 5; round += 1) {
    const project = largeFixture(NODES);
    const begin = performance.now();
    const lifetimes = compileButtonLifetimes(compileGraphicPlan(project));
    const elapsed = performance.now() - begin;
    if (round >= 5) planTimes.push(elapsed);
    buttons = new Set(lifetimes.map((lifetime) => lifetime.id)).size;
  }
  // Presentation owners hand the sampler a detached, frozen document.
  const project = freezeSnapshot(largeFixture(NODES));
  const sampler = createPresentationSampler(project, true);
  const clock = createProjectMovieClock();
  const frameTimes: number[] = [];
  for (let position = 0; position < rounds + 5; position += 1) {
    const frame = position % project.duration;
    const seconds = position / project.fps;
    const begin = performance.now();
    const frames = clock.sample(project, frame, seconds, position);
    const { snapshot } = sampler.sample(frame, position, seconds, frames, clock.origins());
    const presentation = snapshot.presentation(undefined, snapshot.stateClocks);
    const elapsed = performance.now() - begin;
    if (presentation.layers.length !== 2) throw new Error('The frame lost a layer.');
    if (position >= 5) frameTimes.push(elapsed);
  }
  return { nodes: NODES, buttons, rounds, plan: timing(planTimes), frame: timing(frameTimes) };
}
