import { describe, expect, it } from 'vitest';
import {
  POSE_DRAG_GUARDS,
  checkPosePress,
  checkPosePreviewRequest,
  checkPoseRelease,
  checkPoseStep,
  poseDragChange,
  type PoseDragState,
} from './sampledSymbolPoseGuards';
import type { PoseEdit } from './sampledSymbolView';

const capture = {};
const started: PoseDragState = {
  capture,
  pick: '["@base","g1"]',
  groups: true,
  multiple: false,
  options: '[true,false,false,false,false,false]',
  mode: 2,
  frame: 4,
  owner: '{"layerId":"@base","shapeId":"g1","groupId":"g"}',
  members: ['g1', 'g2'],
  box: { left: 10, top: 20, width: 540, height: 330 },
  captured: true,
};

const kinds: [PoseEdit, string][] = [
  ['move', 'translation'],
  ['rotate', 'rotation'],
  ['scale', 'scale'],
  ['skew', 'skew'],
];

/** The sentences a drag's guards say, in the drag's own word for what it moves. */
const guardWords = (word: string) => ({
  changed: `The original symbol ${word} changed.`,
  view: `The symbol ${word} view changed.`,
  membership: `The original symbol ${word} membership changed.`,
  capture: `The original sampled symbol ${word} capture changed.`,
  captureView: `The sampled symbol ${word} view changed.`,
});

describe('pose drag guards', () => {
  it.each<[string, Partial<PoseDragState>, 'changed' | 'view' | 'membership' | undefined]>([
    ['nothing changed', {}, undefined],
    ['the canvas box moved', { box: { left: 11, top: 20, width: 540, height: 330 } }, 'view'],
    ['the canvas box resized, while the pick changed too', { box: { left: 10, top: 20, width: 270, height: 165 }, pick: '' }, 'view'],
    ['another pick', { pick: '["@base","a"]' }, 'changed'],
    ['an option switched', { options: '[false,false,false,false,false,false]' }, 'changed'],
    ['the editing mode switched', { mode: 3 }, 'changed'],
    ['selection-set mode turned on', { multiple: true }, 'changed'],
    ['the owner no longer resolves', { owner: '' }, 'changed'],
    ['the pointer capture was lost', { captured: false }, 'changed'],
    ['another capture', { capture: {} }, 'changed'],
    ['the group lost a member', { members: ['g1'] }, 'membership'],
  ])('%s', (_name, change, guard) => {
    const now = { ...started, ...change };
    for (const [kind, word] of kinds) {
      expect(poseDragChange(kind, started, now)).toBe(guard && guardWords(word)[guard]);
      if (guard) {
        expect(() => checkPoseStep(kind, started, now)).toThrow(guardWords(word)[guard]);
        expect(() => checkPoseRelease(kind, started, now)).toThrow('Sampled symbol release changed. Drag the pose again.');
      } else {
        expect(() => checkPoseRelease(kind, started, now)).not.toThrow();
      }
    }
  });

  it.each(kinds)('words the %s guards for the %s drag', (kind, word) => {
    const say = POSE_DRAG_GUARDS[kind];
    expect({ changed: say.changed, view: say.view, membership: say.membership, capture: say.capture, captureView: say.captureView }).toEqual(guardWords(word));
  });

  it.each<[PoseEdit, string, string]>([
    ['move', 'Choose the original sampled translation again.', 'Invalid symbol translation preview request.'],
    ['rotate', 'Pick the original sampled rotation again.', 'Invalid symbol rotation preview.'],
    ['scale', 'Choose the original sampled scale again.', 'Invalid symbol scale preview.'],
    ['skew', 'Choose the original sampled skew again.', 'Invalid symbol skew preview.'],
  ])('a %s press without a resolving pick and a stale preview are refused in its words', (kind, press, preview) => {
    const box = started.box;
    expect(() => checkPosePress(kind, { captureLive: true, box, owner: '' })).toThrow(press);
    expect(() => checkPosePress(kind, { captureLive: true, box, owner: started.owner })).not.toThrow();
    const drag = {};
    expect(() => checkPosePreviewRequest(kind, { drag: {}, drafts: '1' }, { drag, drafts: '1' })).toThrow(preview);
    expect(() => checkPosePreviewRequest(kind, { drag, drafts: '1' }, { drag, drafts: '2' })).toThrow(preview);
    expect(() => checkPosePreviewRequest(kind, { drag, drafts: '1' }, { drag, drafts: '1' })).not.toThrow();
  });

  it.each<[string, { captureLive: boolean; width: number }, string]>([
    ['a disposed capture', { captureLive: false, width: 540 }, 'The original sampled symbol scale capture changed.'],
    ['a collapsed canvas', { captureLive: true, width: 0 }, 'The sampled symbol scale view changed.'],
  ])('a press on %s is refused before the pick is looked at', (_name, { captureLive, width }, message) => {
    expect(() => checkPosePress('scale', { captureLive, box: { ...started.box, width }, owner: '' })).toThrow(message);
  });
});
