// Fixed documents through the presentation plan, button lifetimes and
// resolved presentations, answered as JSON text so that two JavaScript
// engines can be compared byte for byte.
import { compileButtonLifetimes, compileGraphicPlan, sampleGraphicPlan } from './graphicPlan';
import { box, largeFixture, nestedFixture } from './fixtures/presentationFixtures';
import { createMaskPresentationSession } from './maskSession';
import { createProjectMovieClock } from '../motion/movieClock';
import { createPresentationSampler } from './resolvedPresentation';

/** Every result as [name, JSON text]. */
export function runPresentationProbe(): [string, string][] {
  // Bare JavaScriptCore has no Web Crypto. The documents made here replace
  // every random id they are given, so a counter serves.
  if (globalThis.crypto === undefined) {
    let next = 0;
    Object.defineProperty(globalThis, 'crypto', {
      value: { getRandomValues: (bytes: Uint8Array) => bytes.map(() => (next = (next + 1) % 256)) },
      configurable: true,
    });
  }
  const out: [string, string][] = [];
  for (const [name, project] of [
    ['nested', nestedFixture()],
    ['large', largeFixture(300)],
  ] as const) {
    const plan = compileGraphicPlan(project);
    out.push([`${name} plan`, JSON.stringify(plan)]);
    out.push([`${name} lifetimes`, JSON.stringify(compileButtonLifetimes(plan))]);
    for (const frame of [0, 7, 13, 23]) out.push([`${name} leaves ${frame}`, JSON.stringify(sampleGraphicPlan(plan, frame))]);
    const sampler = createPresentationSampler(project, true);
    const clock = createProjectMovieClock();
    for (let position = 0; position < project.duration + 6; position += 1) {
      const frame = position % project.duration;
      const seconds = position / project.fps;
      const frames = clock.sample(project, frame, seconds, position);
      const { snapshot } = sampler.sample(frame, position, seconds, frames, clock.origins());
      out.push([`${name} presentation ${position}`, JSON.stringify(snapshot.presentation(undefined, snapshot.stateClocks))]);
    }
  }
  // Exact ticks with opacity bindings under eased keys.
  const bound = nestedFixture();
  bound.layers[1].keys[0].shapes.push(box('fade', '#336699', 30, 70));
  bound.opacityBindings = [
    {
      layerId: 'top',
      shapeId: 'fade',
      start: 0,
      end: 9,
      keys: [
        { frame: 0, opacity: 0.1, ease: { kind: 'cubic', x1: 0.3, y1: 0.1, x2: 0.2, y2: 0.9 } },
        { frame: 6, opacity: 0.9, ease: 'in-out' },
        { frame: 9, opacity: 0.35 },
      ],
    },
  ];
  const session = createMaskPresentationSession(bound, 37);
  out.push(['mask tick 0', JSON.stringify(session.current())]);
  for (let tick = 1; tick < 16; tick += 1) out.push([`mask tick ${tick}`, JSON.stringify(session.step())]);
  return out;
}
