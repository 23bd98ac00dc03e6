import { describe, expect, it } from 'vitest';
import { contentKey } from '../base/contentKeys';
import { cloneJson, freezeSnapshot, isRegisteredSnapshot, readOnlyJsonCopy, snapshotListChanges } from '../base/plainData';
import { freezeDocument } from '../document/documentValues';
import type { Project, Shape } from '../document/records';
import { createButtonLifetimeTracker, createButtonStateClocks, lifetimeEntrySeconds, restartEntrySeconds } from './buttonClocks';
import { applyButtonPoses, createButtonParentSampler, createButtonSampler, createRootPlanShare, createMovieInstanceSampler, hitButtonAt, listFrameButtons, type ButtonEntry } from './buttonSamplers';
import { box, document, instance, layer, movie, nestedFixture, spin, spinButton, symbol } from './fixtures/presentationFixtures';
import { createProjectMovieClock } from '../motion/movieClock';
import { createPresentationSampler, resolvePresentation } from './resolvedPresentation';

const token = (...parts: unknown[]) => JSON.stringify(parts);
const b1 = token('main', 'b1', 'btn', [['main', 0, 40]]);

/** Samples a presentation sampler at every position from 0 to `last` at the document's frame rate. */
function play(project: Project, last: number, onFrame: (position: number, sample: ReturnType<ReturnType<typeof createPresentationSampler>['sample']>) => void): void {
  const sampler = createPresentationSampler(project, true);
  const clock = createProjectMovieClock();
  for (let position = 0; position <= last; position += 1) {
    const frame = position % project.duration;
    const seconds = position / project.fps;
    const frames = clock.sample(project, frame, seconds, position);
    onFrame(position, sampler.sample(frame, position, seconds, frames, clock.origins()));
  }
}

describe('button tokens', () => {
  it('gives every kind of button its token form', () => {
    const project = nestedFixture();
    const root = createButtonSampler(project).sample(0);
    expect(root.buttons.map((entry) => entry.token)).toEqual([b1, token('main', 'g/gb', 'btn', [['main', 0, 40], ['g/@base', 0, 5]]), token('main', 'ob', 'outer', [['main', 0, 40]]), token('top', 'b2', 'btn', [['top', 0, 10]])]);
    const outer = root.buttons[2];
    const over = createButtonParentSampler(project).sample(outer, 'over');
    expect(over.buttons.map((entry) => [entry.token, entry.shape.id, entry.start, entry.end, entry.layerId])).toEqual([
      [token('button-child', outer.token, 1, '@base', 'child', [['@base', 1, 2]]), 'ob/child', 0, 40, 'main'],
    ]);
    const clip = project.layers[0].keys[0].shapes[2];
    const inMovie = createMovieInstanceSampler(project).sample(clip, 'main', 8, 'main/mc/clip');
    const lifetime = token('@base', 'cb', 'btn', [['@base', 0, 3]]);
    expect(inMovie.frame).toBe(2);
    expect(inMovie.buttons.map((entry) => [entry.token, entry.start, entry.end])).toEqual([[token('main', 'mc', 'clip', 'main/mc/clip', lifetime, 0, 3, 1), 0, 40]]);
    expect([...inMovie.lifetimes.values()]).toEqual([{ start: 0, end: 3, duration: 6, firstFrame: 0, identity: lifetime, position: 8 }]);
    expect(listFrameButtons(project, 12).map((entry) => [entry.token, entry.start, entry.end])).toEqual([
      [token('main', 0, 'b1', 'btn'), 0, 40],
      [token('main', 0, 'ob', 'outer'), 0, 40],
    ]);
  });

  it('gives the same inner button under two parents two tokens', () => {
    const outer = symbol('outer', 2, [{ frame: 0, shapes: [] }, { frame: 1, shapes: [instance('child', 'btn')] }], { buttonStates: { up: 1, over: 1, down: 1, hit: 1 } });
    const project = document([layer('l', [{ frame: 0, shapes: [instance('p', 'outer'), instance('q', 'outer', undefined, 50)] }])], [spin(), spinButton(), outer], 1);
    const parents = createButtonParentSampler(project);
    const tokens = createButtonSampler(project).sample(0).buttons.flatMap((entry) => parents.sample(entry, 'up').buttons.map((child) => child.token));
    expect(new Set(tokens).size).toBe(2);
    expect(tokens.every((text) => JSON.parse(text)[0] === 'button-child')).toBe(true);
  });

  it.each<[string, (project: Project) => unknown, string]>([
    ['a parent that is not a button entry', (project) => createButtonParentSampler(project).sample({ token: 'x' } as ButtonEntry, 'up'), 'Choose a button parent.'],
    ['a movie sampler given a graphic', (project) => createMovieInstanceSampler(project).sample(project.layers[0].keys[0].shapes[1], 'main', 0, 'k'), 'Choose an ordinary movie instance.'],
    ['a movie sampler given a button', (project) => createMovieInstanceSampler(project).sample({ ...project.layers[0].keys[0].shapes[0], symbolPlayback: { mode: 'movie', firstFrame: 0 } }, 'main', 0, 'k'), 'Choose an ordinary movie instance.'],
  ])('refuses %s', (_name, run, message) => {
    expect(() => run(nestedFixture())).toThrow(message);
  });
});

describe('buttons on stage', () => {
  it('hits the topmost button whose Hit pose holds the point and poses buttons by pointer state', () => {
    const project = document([layer('l', [{ frame: 0, shapes: [instance('a', 'btn'), instance('b', 'btn', undefined, 5)] }])], [spin(), spinButton()], 1);
    const buttons = listFrameButtons(project, 0);
    expect(hitButtonAt(buttons, { x: 7, y: 5 })?.shape.id).toBe('b');
    expect(hitButtonAt(buttons, { x: 2, y: 5 })?.shape.id).toBe('a');
    expect(hitButtonAt(buttons, { x: 50, y: 50 })).toBeUndefined();
    const posed = applyButtonPoses(project, 0, buttons, buttons[0].token, buttons[1].token);
    expect(posed.layers[0].keys[0].shapes.map((shape) => [shape.id, shape.fill])).toEqual([
      ['a/face', '#00ff00'],
      ['b/face', '#0000ff'],
    ]);
  });
});

describe('resolved presentation', () => {
  function view(project = nestedFixture(), frame = 0, hover: string | null = null) {
    const clock = createProjectMovieClock();
    const frames = clock.sample(project, frame, frame / project.fps, frame);
    return resolvePresentation(project, { layerPresentation: true }).sample(frame, frames, clock.origins(), hover, null);
  }

  it('routes buttons in buttons and buttons in movie clips into one frozen presentation', () => {
    const resolved = view(nestedFixture(), 0, token('main', 'ob', 'outer', [['main', 0, 40]]));
    const presentation = resolved.presentation(undefined, resolved.stateClocks);
    expect(isRegisteredSnapshot(presentation)).toBe(true);
    expect(Object.isFrozen(presentation.layers[0].shapes[0])).toBe(true);
    expect(presentation.layers.map((entry) => [entry.layerId, entry.shapes.map((shape) => shape.id)])).toEqual([
      ['main', ['b1/face', 'b1/m/blade', 'g/gb/face', 'g/gb/m/blade', 'mc/cb/face', 'mc/cb/m/blade', 'mc/cm/blade', 'ob/plate', 'ob/child/face', 'ob/child/m/blade']],
      ['top', ['b2/face', 'b2/m/blade']],
    ]);
    expect(presentation.buttons.map((entry) => JSON.parse(entry.token)[0])).toEqual(['main', 'main', 'main', 'main', 'button-child', 'top']);
    expect(JSON.parse(presentation.signature)[0]).toBe(token('main', 'ob', 'outer', [['main', 0, 40]]));
  });

  it('shows a bank override in place of a pose', () => {
    const resolved = view();
    const presentation = resolved.presentation(new Map([[b1, [box('stand-in', '#123456')]]]), resolved.stateClocks);
    expect(presentation.layers[0].shapes.slice(0, 2).map((shape) => shape.id)).toEqual(['stand-in', 'g/gb/face']);
  });

  it.each<[string, () => unknown, string]>([
    ['a frame past the end', () => view(nestedFixture(), 40), 'Choose an exact presentation frame.'],
    ['a fractional frame', () => view(nestedFixture(), 1.5), 'Choose an exact presentation frame.'],
    ['a fractional frames record', () => resolvePresentation(nestedFixture(), { layerPresentation: true }).sample(0, { a: 0.5 }, {}), 'Invalid presentation clock position.'],
    ['a clock record that is an array', () => resolvePresentation(nestedFixture(), { layerPresentation: true }).sample(0, [] as never, {}), 'Choose an original presentation clock record.'],
    [
      'a project changed after the resolver was made',
      () => {
        const project = nestedFixture();
        const resolver = resolvePresentation(project, { layerPresentation: true });
        project.layers[0].name = 'renamed';
        return resolver.sample(0, {}, {});
      },
      'Presentation source changed. Recreate this view.',
    ],
    [
      'a sample from inside a state clock provider',
      () => {
        const resolver = resolvePresentation(nestedFixture(), { layerPresentation: true });
        return resolver.sample(0, {}, {}, null, null, () => resolver.sample(0, {}, {}) as never);
      },
      'Resolved discovery cannot reenter.',
    ],
    ['a presentation of a view made without layerPresentation', () => resolvePresentation(nestedFixture()).sample(0, {}, {}).presentation(undefined, {}), 'Enable layerPresentation when creating this view.'],
    [
      'a second presentation of one view',
      () => {
        const resolved = view();
        resolved.presentation(undefined, {});
        return resolved.presentation(undefined, {});
      },
      'Sample a fresh resolved presentation.',
    ],
    ['state clocks other than those discovered', () => view().presentation(undefined, { [b1]: { frames: {}, origins: {} } }), 'Presentation state clocks must match this complete discovery.'],
    ['a bank key that is not a string', () => view().presentation(new Map([[7 as unknown as string, []]]), {}), 'Invalid presentation bank key.'],
    [
      'a bank that changes while it is copied',
      () => {
        const bank = new Map<string, never[]>([[b1, []]]);
        const original = bank.entries.bind(bank);
        bank.entries = () => {
          bank.set(`x${bank.size}`, []);
          return original();
        };
        return view().presentation(bank, {});
      },
      'Presentation bank changed while being captured.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('presents every frame of two loops over frame documents that share keys as a fresh resolve does', () => {
    // As a live movie draws: the stored timelines run the clocks, and each
    // frame is drawn from a new frozen document that shares the stored keys
    // and holds a layer of its own sampled at that frame.
    const nested = nestedFixture();
    const stored = freezeDocument({ ...nested, layers: [...nested.layers, layer('ground', [{ frame: 0, shapes: [box('floor', '#445566', 0, 90, 100)] }])] });
    const frameDocument = (frame: number) =>
      freezeSnapshot({ ...stored, layers: [...stored.layers, layer('live', [{ frame: 0, shapes: [box('cover', '#222222', frame, frame % 7)] }])] });
    const sampler = createPresentationSampler(stored, true);
    const clock = createProjectMovieClock();
    const hovered = [null, b1, token('main', 'ob', 'outer', [['main', 0, 40]])];
    const grounds: (readonly Shape[])[] = [];
    for (let position = 0; position < 2 * stored.duration; position += 1) {
      const frame = position % stored.duration;
      const seconds = position / stored.fps;
      const frames = clock.sample(stored, frame, seconds, position);
      const origins = clock.origins();
      const drawn = frameDocument(frame);
      const hover = hovered[position % 3];
      const pointer = { hover, pressed: position % 5 === 0 ? b1 : null, entrySeconds: seconds };
      const kept = sampler.sample(frame, position, seconds, frames, origins, drawn, pointer).snapshot;
      const fresh = resolvePresentation(drawn, { layerPresentation: true }).sample(frame, frames, origins, pointer.hover, pointer.pressed, (request) => kept.stateClocks[request.entry.token]);
      const presentation = kept.presentation(undefined, kept.stateClocks);
      expect(presentation).toEqual(fresh.presentation(undefined, fresh.stateClocks));
      grounds.push(presentation.layers[2].shapes);
    }
    // The unchanging layer's frozen list (and its placed shape) is taken over from frame to frame.
    expect(new Set(grounds).size).toBe(1);
  });

  it('presents long layers whose movie clips change every frame as a fresh resolve does, keyed as a fresh copy is', () => {
    // Hundreds of plain shapes with movie clips and buttons among them, on a key
    // that gives way to another at frame 6: each frame's list is made from the
    // last one, and its key derived from the last one's.
    const art = (shift: number) => {
      const shapes = Array.from({ length: 600 }, (_, i) => box(`r${i}`, '#446688', (i + shift) % 90, (i * 7) % 90, 4));
      for (let i = 0; i < 6; i += 1) shapes.splice(97 * i + 40, 0, instance(`m${i}`, 'spin', movie(i % 4), i * 9, 5), instance(`b${i}`, 'btn', undefined, i * 9, 60));
      return shapes;
    };
    const stored = freezeDocument(document([layer('art', [{ frame: 0, shapes: art(0) }, { frame: 6, shapes: art(3) }])], [spin(), spinButton()], 10));
    const frameDocument = (frame: number) => freezeSnapshot({ ...stored, layers: [...stored.layers, layer('live', [{ frame: 0, shapes: [box('cover', '#222222', frame, 3)] }])] });
    const sampler = createPresentationSampler(stored, true);
    const clock = createProjectMovieClock();
    const buttons = [null, token('art', 'b1', 'btn', [['art', 0, 6]]), token('art', 'b4', 'btn', [['art', 6, 10]])];
    let derived = 0;
    let previous: readonly Shape[] | undefined;
    for (let position = 0; position < 2 * stored.duration; position += 1) {
      const frame = position % stored.duration;
      const seconds = position / stored.fps;
      const frames = clock.sample(stored, frame, seconds, position);
      const origins = clock.origins();
      const drawn = frameDocument(frame);
      const hover = buttons[position % 3];
      const pointer = { hover, pressed: position % 4 === 0 ? hover : null, entrySeconds: seconds };
      const kept = sampler.sample(frame, position, seconds, frames, origins, drawn, pointer).snapshot;
      const fresh = resolvePresentation(drawn, { layerPresentation: true }).sample(frame, frames, origins, pointer.hover, pointer.pressed, (request) => kept.stateClocks[request.entry.token]);
      const presentation = kept.presentation(undefined, kept.stateClocks);
      expect(presentation).toEqual(fresh.presentation(undefined, fresh.stateClocks));
      expect(contentKey(presentation)).toBe(contentKey(cloneJson(presentation)));
      expect(readOnlyJsonCopy(presentation)).toBe(presentation);
      const shapes = presentation.layers[0].shapes;
      expect(shapes.length).toBeGreaterThan(600);
      if (snapshotListChanges(shapes)?.base === previous) derived += 1;
      previous = shapes;
    }
    // Frames whose list kept the last one's length were made from it.
    expect(derived).toBeGreaterThan(4);
  });

  it('takes over the frozen list a looping movie clip showed a loop earlier instead of freezing a new one', () => {
    // A long layer with a four-frame clip whose artwork changes at its frame 2,
    // drawn as a live movie draws it: each frame from a new frozen document.
    const shapes = Array.from({ length: 300 }, (_, i) => box(`r${i}`, '#446688', i % 90, (i * 7) % 90, 4));
    shapes.push(instance('m', 'spin', movie(), 9, 5));
    const stored = freezeDocument(document([layer('art', [{ frame: 0, shapes }])], [spin()], 12));
    const frameDocument = (frame: number) => freezeSnapshot({ ...stored, layers: [...stored.layers, layer('live', [{ frame: 0, shapes: [box('cover', '#222222', frame, 3)] }])] });
    const sampler = createPresentationSampler(stored, true);
    const clock = createProjectMovieClock();
    const lists: (readonly Shape[])[] = [];
    for (let position = 0; position < stored.duration; position += 1) {
      const seconds = position / stored.fps;
      const frames = clock.sample(stored, position, seconds, position);
      const origins = clock.origins();
      const drawn = frameDocument(position);
      const kept = sampler.sample(position, position, seconds, frames, origins, drawn).snapshot;
      const fresh = resolvePresentation(drawn, { layerPresentation: true }).sample(position, frames, origins, null, null, (request) => kept.stateClocks[request.entry.token]);
      const presentation = kept.presentation(undefined, kept.stateClocks);
      expect(presentation).toEqual(fresh.presentation(undefined, fresh.stateClocks));
      lists.push(presentation.layers[0].shapes);
    }
    // Four lists take turns, each frozen once: one for each frame of the clip's loop.
    expect(lists.map((list) => lists.indexOf(list))).toEqual([0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]);
  });

  it.each([
    ['two layers', ['a', 'b']],
    ['two layers of the same id', ['a', 'a']],
  ])('samples the root of a frozen document of %s through a play share as without one', (_name, ids) => {
    const shapes = (prefix: string) => [box(`${prefix}r`, '#000000'), instance(`${prefix}b`, 'btn'), box(`${prefix}s`, '#000000', 5)];
    const project = freezeSnapshot(document(ids.map((id, index) => layer(id, [{ frame: 0, shapes: shapes(`${index}`) }])), [spin(), spinButton()], 4));
    const share = createRootPlanShare();
    for (const frame of [0, 1, 0]) {
      const shared = createButtonSampler(project, share).sample(frame);
      const alone = createButtonSampler(project).sample(frame);
      expect(shared.render(null, null, new Map(shared.buttons.map((entry) => [entry.token, [entry.shape]])))).toEqual(alone.render(null, null, new Map(alone.buttons.map((entry) => [entry.token, [entry.shape]]))));
      expect(shared.render('x', null)).toEqual(alone.render('x', null));
    }
  });

  it('refuses routing deeper than its depth limit', () => {
    const chain = Array.from({ length: 10 }, (_, i) => symbol(`c${i}`, 1, [{ frame: 0, shapes: i === 9 ? [box('r', '#000000')] : [instance(`m${i}`, `c${i + 1}`, { mode: 'movie', firstFrame: 0 })] }]));
    const project = document([layer('l', [{ frame: 0, shapes: [instance('top', 'c0', { mode: 'movie', firstFrame: 0 })] }])], chain, 1);
    const keys = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`l/${['top', ...Array.from({ length: i }, (_, j) => `m${j}`)].join('/')}/c${i}`, 0]));
    expect(() => resolvePresentation(project).sample(0, keys, keys)).toThrow('Movie button routing depth exceeded.');
  });

  it('bounds the routing of buttons with large states in proportion to the root shapes that hold them', () => {
    // Up shows `count` shapes; the other states show an empty frame.
    const button = (id: string, count: number) =>
      symbol(id, 2, [{ frame: 0, shapes: Array.from({ length: count }, (_, i) => box(`${id}${i}`, '#000000', i % 90)) }, { frame: 1, shapes: [] }], {
        buttonStates: { up: 0, over: 1, down: 1, hit: 1 },
      });
    const placed = (symbolId: string, count: number) => document([layer('l', [{ frame: 0, shapes: Array.from({ length: count }, (_, i) => instance(`t${i}`, symbolId)) }])], [button(symbolId, count === 20 ? 5_100 : 20)], 2);
    const cases: [string, Project, string | number][] = [
      // Twenty root shapes routing 102,020 instances: a thousand times more than the root holds.
      ['few roots, large states', placed('heavy', 20), 'Movie button routing work budget exceeded.'],
      // Five thousand root shapes routing 105,000 instances: a few per root shape.
      ['many roots, small states', placed('small', 5_000), 5_000 * 20],
    ];
    for (const [name, project, expected] of cases) {
      const sample = () => resolvePresentation(project).sample(0, {}, {});
      if (typeof expected === 'string') expect(sample, name).toThrow(expected);
      else expect(sample().render().layers[0].keys[0].shapes.length, name).toBe(expected);
    }
  });
});

describe('state clocks and restarts', () => {
  const movieFrames = (sample: ReturnType<ReturnType<typeof createPresentationSampler>['sample']>, text: string) => sample.stateFrames.get(text)?.['root/preview/m/spin'];

  it('keeps the Up-pose movie of a button on stage across the loop point running', () => {
    const seen: number[] = [];
    play(nestedFixture(), 42, (position, sample) => {
      if (position >= 38) seen.push(movieFrames(sample, b1)!);
    });
    expect(seen).toEqual([38, 39, 40, 41, 42]);
  });

  it('restarts the Up-pose movies of a button at each appearance inside a looping graphic', () => {
    const gb = token('main', 'g/gb', 'btn', [['main', 0, 40], ['g/@base', 0, 5]]);
    const seen: (number | undefined)[] = [];
    play(nestedFixture(), 22, (_position, sample) => seen.push(movieFrames(sample, gb)));
    expect(seen).toEqual([0, 1, 2, 3, 4, ...Array(5).fill(undefined), 0, 1, 2, 3, 4, ...Array(5).fill(undefined), 0, 1, 2]);
  });

  it('gives a button inside a movie clip a new token and a fresh Up-pose movie on each cycle of the clip', () => {
    const seen: [number, number | undefined][] = [];
    play(nestedFixture(), 8, (_position, sample) => {
      const inClip = [...sample.stateFrames.keys()].find((text) => JSON.parse(text)[1] === 'mc');
      seen.push([inClip === undefined ? -1 : JSON.parse(inClip)[7], inClip === undefined ? undefined : movieFrames(sample, inClip)]);
    });
    expect(seen).toEqual([[0, 0], [0, 1], [0, 2], [-1, undefined], [-1, undefined], [-1, undefined], [1, 0], [1, 1], [1, 2]]);
  });

  it('restarts the Up-pose movies of a button that returns at frame 20', () => {
    const second = token('top', 'b2', 'btn', [['top', 20, 30]]);
    const seen: (number | undefined)[] = [];
    play(nestedFixture(), 23, (position, sample) => {
      if (position >= 19) seen.push(movieFrames(sample, second));
    });
    expect(seen).toEqual([undefined, 0, 1, 2, 3]);
  });

  it.each([
    ['keeps the pose movies running when Down shows the Up frame', 0, [0, 1, 2, 3, 4], '#ff0000'],
    ['restarts the pose movies when Down shows another frame', 1, [0, 1, 2, 0, 1], '#00ff00'],
  ] as const)('%s', (_name, down, expected, face) => {
    const pressable = symbol('btn', 2, [{ frame: 0, shapes: [box('face', '#ff0000'), instance('m', 'spin', movie())] }, { frame: 1, shapes: [box('face', '#00ff00'), instance('m', 'spin', movie())] }], {
      buttonStates: { up: 0, over: 0, down, hit: 0 },
    });
    const project = document([layer('l', [{ frame: 0, shapes: [instance('b', 'btn')] }])], [spin(), pressable], 10);
    const entry = createButtonSampler(project).sample(0).buttons[0];
    const clocks = createButtonStateClocks();
    const seen = [0, 1, 2, 3, 4].map((tick) => clocks.sample(project, [entry], null, tick >= 3 ? entry.token : null, tick / 10, true));
    expect(seen.map((sample) => sample.stateFrames.get(entry.token)!['root/preview/m/spin'])).toEqual(expected);
    expect(seen[4].artwork.get(entry.token)![0].fill).toBe(face);
  });

  it.each<[string, { links: [number, number, number, number][] }[], number[], string[]]>([
    ['nothing changes while a lifetime runs on', [{ links: [[0, 10, 40, 3]] }, { links: [[0, 10, 40, 4]] }], [3, 4], []],
    ['the position goes back', [{ links: [[0, 10, 40, 4]] }, { links: [[0, 10, 40, 2]] }], [4, 2], ['t']],
    ['the cycle of a lifetime changes', [{ links: [[5, 10, 10, 9]] }, { links: [[5, 10, 10, 15]] }], [9, 15], ['t']],
    ['an ancestor position decreases', [{ links: [[0, 3, 3, 1], [0, 40, 40, 5]] }, { links: [[0, 3, 3, 1], [0, 40, 40, 4]] }], [5, 6], ['t']],
    ['the button vanishes', [{ links: [[0, 10, 40, 3]] }, { links: [] }], [3, 4], ['t']],
  ])('reports a restart when %s', (_name, steps, positions, expected) => {
    const tracker = createButtonLifetimeTracker();
    let restarted: string[] = [];
    steps.forEach((step, index) => {
      const entries = step.links.length === 0 ? [] : [{ token: 't', links: step.links.map(([start, end, duration, position]) => ({ id: 'l', start, end, duration, position })) }];
      restarted = tracker.sample(entries, 40, positions[index]);
    });
    expect(restarted).toEqual(expected);
  });

  it('refuses an ancestry deeper than the nesting limit', () => {
    const links = Array.from({ length: 10 }, () => ({ id: 'l', start: 0, end: 1, duration: 1, position: 0 }));
    expect(() => createButtonLifetimeTracker().sample([{ token: 't', links }], 1, 0)).toThrow('Button ancestry exceeds the depth limit.');
  });

  it.each<[string, number | undefined, number | undefined]>([
    ['a lifetime spanning the movie gives the origin', lifetimeEntrySeconds(0, 6, 6, 2, 30, 1.5, 10), 1.5],
    ['a later cycle of a partial lifetime', lifetimeEntrySeconds(3, 5, 6, 0, 16, 1, 10), 2.5],
    ['a first frame past the lifetime start', lifetimeEntrySeconds(0, 3, 6, 2, 1, 1, 10), 1],
    ['no previous position', restartEntrySeconds(20, 30, 40, undefined, 21, 2.1, 10), undefined],
    ['a position that did not advance', restartEntrySeconds(20, 30, 40, 21, 21, 2.1, 10), undefined],
    ['a lifetime spanning the timeline', restartEntrySeconds(0, 40, 40, 19, 21, 2.1, 10), undefined],
    ['an entry between the two positions', restartEntrySeconds(20, 30, 40, 18, 21, 2.1, 10), 2],
    ['an entry in the next loop', restartEntrySeconds(20, 30, 40, 59, 61, 6.1, 10), 6],
    ['no entry since the last position', restartEntrySeconds(20, 30, 40, 21, 22, 2.2, 10), undefined],
  ])('entry seconds: %s', (_name, actual, expected) => {
    if (expected === undefined) expect(actual).toBeUndefined();
    else expect(actual).toBeCloseTo(expected, 12);
  });
});
