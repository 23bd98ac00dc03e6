import { describe, expect, it } from 'vitest';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { createPlayedFrames } from '../presentation/playedFrames';
import { captureAnimatedButtons } from './animatedButtons';
import { inProcessEngine } from './inProcessEngine';
import { compileInProcess } from './inProcessCompiler';
import type { NestedGraphicRecord } from './placedScripts';
import { replayPoses, stagedDocument } from './previewArtwork';
import type { PresentationRecord } from './scriptSession';
import { prepareScriptPreview } from './scriptPreview';

compileInProcess();
const engine = inProcessEngine();

const LOG = 'state.log = (typeof state.log === "string" ? state.log : "") + timeline.currentFrame + (input.buttonActivation ? "!" : "") + " ";';

function instance(id: string, symbolId: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'symbol', symbolId, x: 0, y: 0, width: 10, height: 10, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 0, points: [], ...extra } as Shape;
}

const square: Shape = { id: 'sq', kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, fill: '#ff0000', stroke: '#000000', strokeWidth: 0, points: [] } as Shape;
const button: SymbolDefinition = {
  id: 'btn',
  name: 'Go',
  width: 10,
  height: 10,
  shapes: [square],
  buttonStates: { up: 0, over: 0, down: 0, hit: 0 },
  timeline: { duration: 1, keys: [], frameScripts: [{ frame: 0, source: LOG }] },
};
/** A graphic of four frames that shows the named button on its frames 1 and 2. */
const blink: SymbolDefinition = {
  id: 'blink',
  name: 'Blink',
  width: 10,
  height: 10,
  shapes: [],
  timeline: { duration: 4, keys: [{ frame: 1, shapes: [instance('b', 'btn', { instanceName: 'go' })] }, { frame: 3, shapes: [] }] },
};

/** A scene of `duration` frames placing the graphic. */
function scene(parent: Partial<Shape> = {}, duration = 6): Project {
  return {
    schemaVersion: 61,
    id: 'p',
    name: 'Blinking button',
    width: 100,
    height: 100,
    fps: 24,
    duration,
    background: '#ffffff',
    assets: [],
    symbols: [button, blink],
    layers: [{ id: 'L', name: 'L', visible: true, locked: false, keys: [{ frame: 0, shapes: [instance('g', 'blink', parent)] }] }],
  };
}

/** The drawing's token of the button in a scene of `duration` frames. */
const tokenIn = (duration: number) => JSON.stringify(['L', 'g/b', 'btn', [['L', 0, duration], ['g/@base', 1, 3]]]);
const token = tokenIn(6);

describe('capturing the buttons of animated graphics', () => {
  it.each([
    ['shown on scene frames 1, 2 and 5', {}, [[1, 3], [5, 6]]],
    ['shown on frames 4, 5 and, after the wrap, 0 and 1', { symbolPlayback: { mode: 'loop', firstFrame: 1 } }, [[4, 8]]],
    ['inside a graphic held on one frame', { symbolPlayback: { mode: 'single', firstFrame: 1 } }, []],
    ['inside a named graphic parent, whose children scripts reach by name', { instanceName: 'blinker' }, []],
  ] as const)('captures the spans of a button %s', (_name, parent, spans) => {
    const captured = captureAnimatedButtons(scene(parent as Partial<Shape>), 6);
    expect(captured.map((span) => [span.start, span.end])).toEqual(spans);
    for (const span of captured) expect(span).toMatchObject({ id: token, layerId: 'L', path: 'g/b', symbolId: 'btn', name: 'go' });
  });

  it('names each span by the token the drawing gives the button', () => {
    const played = createPlayedFrames();
    const project = scene();
    expect(played.present({ project, frame: 1, position: 1, seconds: 1 / 24 }).buttons.map((entry) => entry.token)).toEqual([token]);
  });
});

const SEEN = 'state.seen = (typeof state.seen === "string" ? state.seen : "") + timeline.currentFrame + (stage?.getInstance("go") ? "+" : "-") + " ";';

async function preview(project: Project, frames: Record<number, string>) {
  const sources = Object.entries(frames).map(([frame, source]) => ({ frame: Number(frame), source }));
  const result = await prepareScriptPreview({ duration: project.duration, fps: 24, seed: 5 }, sources, {}, {
    artwork: project,
    stage: { width: 100, height: 100, layerCount: 1 },
    allowNestedGraphics: true,
    allowDirectButtons: true,
    openBoundedEngine: engine.start,
  });
  if (!result.preview) throw new Error(result.diagnostics.map((entry) => entry.message).join('\n'));
  return result.preview;
}

/** After each of `ticks` ticks, the span and log of the button record kept for the frame the tick moves to. */
async function spansOverTicks(run: (ticks: number) => Promise<{ checkpoint: { session: { nestedGraphics?: unknown[] } } }>, ticks: number) {
  const seen: (string | null)[] = [];
  for (let tick = 0; tick < ticks; tick++) {
    const records = ((await run(1)).checkpoint.session.nestedGraphics ?? []) as NestedGraphicRecord[];
    seen.push(records.length === 0 ? null : `${JSON.stringify(JSON.parse(records[0].key)[3])} ${records[0].state.log as string}`.trim());
  }
  return seen;
}

describe('animated buttons in a script preview', () => {
  const everyFrame = (duration: number) => Object.fromEntries(Array.from({ length: duration }, (_, frame) => [frame, SEEN]));

  it('runs the button once per span while its span shows and finds it by name only then', async () => {
    // Seven frames: the graphic shows the button on scene frames 1, 2, 5 and 6.
    const shown = await preview(scene({}, 7), everyFrame(7));
    expect(await spansOverTicks((ticks) => shown.runWithPresentation(ticks), 7)).toEqual([null, '[1,3] 0', null, null, null, '[5,7] 0', null]);
    expect(shown.checkpoint().session.state.seen).toBe('0- 1+ 2+ 3- 4- 5+ 6+ ');
  });

  it('keeps the exposure of a span that runs past the end going from frame 0', async () => {
    // The button shows on scene frames 4 and 5 and, after the wrap, 0 and 1: one span, one run.
    const shown = await preview(scene({ symbolPlayback: { mode: 'loop', firstFrame: 1 } }), everyFrame(6));
    expect(await spansOverTicks((ticks) => shown.runWithPresentation(ticks), 8)).toEqual(['[4,8] 0', null, null, null, '[4,8] 0', '[4,8] 0', '[4,8] 0', null]);
    expect(shown.checkpoint().session.state.seen).toBe('0+ 1+ 2- 3- 4+ 5+ 0+ 1+ ');
  });

  it('hides the button for the rest of its span by the span key, and the drawing by its token', async () => {
    const project = scene({}, 7);
    const shown = await preview(project, { 1: 'stage?.setVisible("go", false);' });
    const presentation: PresentationRecord[] = [];
    const runs = (ticks: number) => shown.runWithPresentation(ticks).then((result) => (presentation.push(...result.presentation), result));
    expect(await spansOverTicks(runs, 6)).toEqual([null, null, null, null, null, '[5,7] 0']);
    const state = shown.checkpoint().session.state;
    expect(state.$tavrinHiddenPlacements).toEqual([`animated:${JSON.stringify([tokenIn(7), 1, 3])}`]);
    expect(stagedDocument(project, { frame: 2, tick: 2 }, state).hiddenButtons).toEqual([tokenIn(7)]);
    expect(new Set(replayPoses(project, presentation).flatMap((pose) => pose.hiddenButtons ?? []))).toEqual(new Set([tokenIn(7)]));
  });

  it('answers a click on the button as the drawing names it', async () => {
    const shown = await preview(scene({}, 7), {});
    const target = { token: tokenIn(7), instanceId: 'g/b', symbolId: 'btn', name: 'Go', lifetime: 1 };
    const at = (tick: number, type: string) => ({ events: [{ tick, data: {} }], hostButtons: [{ tick, pointer: { type, pointerId: 1, button: 0, target } }] });
    await shown.runWithPresentation(1, { seeks: [{ tick: 0, frame: 1, playing: false }] });
    await shown.runWithPresentation(1, at(1, 'pointerdown'));
    const released = await shown.runWithPresentation(1, at(2, 'pointerup'));
    const [record] = released.checkpoint.session.nestedGraphics as NestedGraphicRecord[];
    expect([record.state.log, record.buttonVisual]).toEqual(['0 0 0! ', 'over']);
  });

  it('refuses to hide the button while no span shows it', async () => {
    const shown = await preview(scene({}, 7), { 3: 'stage?.setVisible("go", false);' });
    await expect(shown.runWithPresentation(4)).rejects.toThrow('Visibility requires a named noninteractive graphic or an eligible button on an ordinary layer.');
  });
});
