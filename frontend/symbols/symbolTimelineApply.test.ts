import { describe, expect, it } from 'vitest';
import type { SymbolDefinition } from '../document/records';
import { SymbolTimelineApplier, type TimelineApplyCallback, type TimelineApplyInputs } from './symbolTimelineApply';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

const box: SymbolDefinition = {
  id: 'box',
  name: 'Box',
  width: 10,
  height: 10,
  shapes: [{ id: 'a', kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] }],
  timeline: { duration: 4, keys: [] },
};

function setup(callback: TimelineApplyCallback, extra: Partial<TimelineApplyInputs> = {}) {
  const draft = new SymbolTimelineDraft({ symbols: () => [box], assets: () => [], validate: () => undefined }, box);
  const applier = new SymbolTimelineApplier();
  let stopped = 0;
  const inputs: TimelineApplyInputs = { draft, apply: () => callback, context: () => 'owner', frameEditing: () => false, stopPlayback: () => void (stopped += 1), ...extra };
  return { draft, applier, inputs, stopped: () => stopped };
}

describe('Apply symbol timeline', () => {
  it('hands a detached copy of the draft to the opener after stopping playback', () => {
    const received: SymbolDefinition[] = [];
    const h = setup((definition, verify) => {
      verify();
      received.push(definition);
    });
    h.draft.setSymbolDuration(8);
    expect(h.applier.apply(h.inputs)).toBe('');
    expect(h.stopped()).toBe(1);
    expect(received[0]).toEqual(h.draft.draft.value);
    expect(received[0]).not.toBe(h.draft.draft.value);
    expect(received[0].timeline!.duration).toBe(8);
  });

  it.each([
    ['an unsaved frame source', { saveFrameSource: () => false }, 'Frame changes still need to be saved. Retry or discard this draft.'],
    ['open frame artwork editing', { frameEditing: () => true }, 'Finish frame editing before applying the timeline.'],
  ] as const)('keeps the dialog with %s and commits nothing', (_name, extra, message) => {
    let called = false;
    const h = setup(() => void (called = true), extra);
    expect(h.applier.apply(h.inputs)).toBe(message);
    expect(called).toBe(false);
  });

  it.each([
    ['an edit of the draft', (h: ReturnType<typeof setup>) => h.draft.setSymbolDuration(6)],
    ['a closed dialog', (h: ReturnType<typeof setup>) => h.applier.close()],
    ['a second Apply', (h: ReturnType<typeof setup>) => expect(h.applier.apply(h.inputs)).toBe('Timeline Apply cannot reenter.')],
  ])('fails its verification after %s during the opener’s apply', (_name, change) => {
    const holder: { h?: ReturnType<typeof setup> } = {};
    const h = setup((_definition, verify) => {
      change(holder.h!);
      verify();
      return 'committed';
    });
    holder.h = h;
    expect(h.applier.apply(h.inputs)).toBe('Original timeline input changed during Apply.');
  });

  it('shows the opener’s answer', () => {
    const h = setup(() => 'Project changed. Cancel and reopen the symbol timeline.');
    expect(h.applier.apply(h.inputs)).toBe('Project changed. Cancel and reopen the symbol timeline.');
  });
});
