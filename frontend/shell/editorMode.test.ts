import { describe, expect, it } from 'vitest';
import {
  allowing,
  copyEventExclusion,
  crossLayerEndExclusion,
  documentSettingsExclusion,
  liveCommandExclusion,
  pasteReadExclusion,
  stageDropExclusion,
  stageRotationExclusion,
  symbolEditingExclusion,
  systemClipboardExclusion,
  textSessionExclusion,
  editorBusyExclusion,
  excludes,
  idleMode,
  isBusy,
  soundPlays,
  timelinePlays,
  withBusy,
  withDrawing,
  withGesture,
  withSession,
  withSoundPlaying,
  withTimelinePlaying,
  type EditorMode,
  type Exclusion,
} from './editorMode';

type Step = (mode: EditorMode) => EditorMode;
const build = (...steps: Step[]) => steps.reduce((mode, step) => step(mode), idleMode);

const inPlace: Step = (mode) => withSession(mode, 'symbolInPlace', true);
const sampled: Step = (mode) => withSession(mode, 'sampledStage', true);
const liveCurves: Step = (mode) => withSession(mode, 'liveCurves', true);
const crossLayer: Step = (mode) => withSession(mode, 'crossLayerSelection', true);
const testMovie: Step = (mode) => withSession(mode, 'testMovie', true);
const penPath: Step = (mode) => withGesture(mode, 'penPath', true);
const textEdit: Step = (mode) => withGesture(mode, 'textEdit', true);
const clipboard: Step = (mode) => withBusy(mode, 'clipboardTransfer', true);
const simplifying: Step = (mode) => withBusy(mode, 'simplification', true);
const playing: Step = (mode) => withTimelinePlaying(mode, true);
const sound: Step = (mode) => withSoundPlaying(mode, true);
const drawingQueued: Step = (mode) => withDrawing(mode, 'pending');
const drawingShown: Step = (mode) => withDrawing(mode, 'shown');

describe('what holds the editor', () => {
  const cases: [string, Step[], boolean][] = [
    ['nothing', [], false],
    ['drawing jobs queued but the wait not shown: the next drawing may start', [drawingQueued], false],
    ['the wait for queued drawing shown', [drawingShown], true],
    ['a cross-layer selection alone', [crossLayer], false],
    ['a simplification alone', [simplifying], false],
    ['an in-place symbol scope', [inPlace], true],
    ['an open Pen path', [penPath], true],
    ['a sound playing alone', [sound], true],
    ['the timeline playing without sound', [playing], true],
    ['a clipboard transfer while a Pen path is open', [penPath, clipboard], true],
    ['Test Movie over a playing timeline', [playing, testMovie], true],
  ];
  it.each(cases)('%s', (_name, steps, busy) => {
    expect(isBusy(build(...steps))).toBe(busy);
  });
});

describe('what a caller that looks after a session itself still sees', () => {
  const withoutScope = allowing(editorBusyExclusion, ['symbolInPlace']);
  const withoutSampled = allowing(editorBusyExclusion, ['sampledStage']);
  const cases: [string, Exclusion, Step[], boolean][] = [
    ['the scope allowed: the scope alone leaves the editor free', withoutScope, [inPlace], false],
    ['the scope allowed: a text edit inside it still holds', withoutScope, [inPlace, textEdit], true],
    ['the sampled stage allowed: the stage alone leaves the editor free', withoutSampled, [sampled], false],
    ['the sampled stage allowed: live curve controls on it still hold', withoutSampled, [sampled, liveCurves], true],
    ['the sampled stage allowed: playback on it still holds', withoutSampled, [sampled, sound], true],
  ];
  it.each(cases)('%s', (_name, exclusion, steps, held) => {
    expect(excludes(build(...steps), exclusion)).toBe(held);
  });
});

describe('how an exclusion reads playback and queued drawing', () => {
  const cases: [string, Exclusion, Step[], boolean][] = [
    ['timeline: a sound alone does not exclude', { playback: 'timeline' }, [sound], false],
    ['timeline: the timeline without its sound excludes', { playback: 'timeline' }, [playing], true],
    ['any: a sound alone excludes', { playback: 'any' }, [sound], true],
    ['shown: queued drawing not yet shown does not exclude', { drawing: 'shown' }, [drawingQueued], false],
    ['pending: queued drawing excludes at once', { drawing: 'pending' }, [drawingQueued], true],
    ['pending: the shown wait excludes too', { drawing: 'pending' }, [drawingShown], true],
    ['a gesture not listed does not exclude', { gestures: ['libraryDrag'] }, [penPath], false],
  ];
  it.each(cases)('%s', (_name, exclusion, steps, held) => {
    expect(excludes(build(...steps), exclusion)).toBe(held);
  });
});

describe('what the commands and controls exclude', () => {
  const advancedTimeline: Step = (mode) => withSession(mode, 'advancedSymbolTimeline', true);
  const workspace: Step = (mode) => withSession(mode, 'symbolWorkspace', true);
  const cases: [string, Exclusion, Step[], boolean][] = [
    ['a text session goes on through its own text edit', textSessionExclusion, [textEdit], false],
    ['a text session goes on while a sound plays alone', textSessionExclusion, [sound], false],
    ['a text session waits for a clipboard transfer', textSessionExclusion, [clipboard], true],
    ['live commands wait for a sound playing alone', liveCommandExclusion, [sound], true],
    ['live commands wait while a selection spans layers', liveCommandExclusion, [crossLayer], true],
    ['the view rotates in an in-place symbol scope', stageRotationExclusion, [inPlace], false],
    ['the view does not rotate with a Pen path open', stageRotationExclusion, [penPath], true],
    ['the document settings stay usable in an in-place scope', documentSettingsExclusion, [inPlace], false],
    ['the document settings are held by the advanced symbol timeline', documentSettingsExclusion, [advancedTimeline], true],
    ['the stage takes drops in an in-place scope', stageDropExclusion, [inPlace], false],
    ['the stage refuses drops while a selection spans layers', stageDropExclusion, [crossLayer], true],
    ['the system clipboard commands run with a Pen path open', systemClipboardExclusion, [penPath], false],
    ['the system clipboard commands wait for a running transfer', systemClipboardExclusion, [clipboard], true],
    ['a paste is not read with a Pen path open', pasteReadExclusion, [penPath], true],
    ['copy events go on while queued drawing is not shown', copyEventExclusion, [drawingQueued], false],
    ['a selection across layers survives a Pen path', crossLayerEndExclusion, [penPath], false],
    ['a selection across layers ends when the timeline plays', crossLayerEndExclusion, [playing], true],
    ['symbol editing: the symbol workspace', symbolEditingExclusion, [workspace], true],
    ['symbol editing: Test Movie is not symbol editing', symbolEditingExclusion, [testMovie], false],
  ];
  it.each(cases)('%s', (_name, exclusion, steps, held) => {
    expect(excludes(build(...steps), exclusion)).toBe(held);
  });
});

describe('mode changes', () => {
  it('keeps playback and sound apart: stopping the picture leaves a playing sound alone', () => {
    const cases: [Step[], [boolean, boolean]][] = [
      [[], [false, false]],
      [[playing], [true, false]],
      [[playing, sound], [true, true]],
      [[playing, sound, (mode) => withTimelinePlaying(mode, false)], [false, true]],
      [[playing, sound, (mode) => withSoundPlaying(mode, false)], [true, false]],
    ];
    for (const [steps, expected] of cases) {
      const mode = build(...steps);
      expect([timelinePlays(mode), soundPlays(mode)]).toEqual(expected);
    }
  });

  it('ends a gesture or busy work only when it is the one under way', () => {
    const mode = build(penPath, clipboard);
    expect(withGesture(mode, 'textEdit', false)).toBe(mode);
    expect(withBusy(mode, 'simplification', false)).toBe(mode);
    expect(withGesture(mode, 'penPath', false)).toEqual({ ...mode, gesture: null });
  });

  it('keeps the sessions in the order entered and leaves any of them', () => {
    const mode = build(inPlace, testMovie, crossLayer);
    expect(mode.sessions).toEqual(['symbolInPlace', 'testMovie', 'crossLayerSelection']);
    expect(withSession(mode, 'testMovie', false).sessions).toEqual(['symbolInPlace', 'crossLayerSelection']);
    expect(withSession(mode, 'testMovie', true)).toBe(mode);
  });
});
