import { describe, expect, it } from 'vitest';
import { HistoryEntry, HistorySnapshot, keepNewest, UndoHistory } from './undoHistory';

const doc = (n: number) => ({ n });

describe('UndoHistory', () => {
  it('101 small edits keep 100 undo steps and set no notice', () => {
    const history = new UndoHistory();
    for (let i = 0; i < 101; i += 1) history.record(doc(i), `Edit ${i}`);
    expect(history.past).toHaveLength(100);
    expect(history.past[0].read()).toEqual(doc(1));
    expect(history.notice).toBe('');
    expect(history.undoLabel).toBe('Edit 100');
  });

  it('an edit whose before-image is larger than the budget empties the past', () => {
    const history = new UndoHistory();
    history.record(doc(1), 'Small');
    history.record({ blob: 'x'.repeat(17 * 1024 * 1024) }, 'Huge');
    expect(history.past).toHaveLength(0);
    expect(history.notice).toBe('An edit was too large to undo.');
  });

  it('trims older steps to the byte budget with a notice', () => {
    const history = new UndoHistory(100);
    history.record({ a: 'x'.repeat(40) }, '');
    history.record({ a: 'y'.repeat(40) }, '');
    expect(history.notice).toBe('');
    history.record({ a: 'z'.repeat(40) }, '');
    expect(history.past.map((entry) => (entry.read() as { a: string }).a[0])).toEqual(['y', 'z']);
    expect(history.notice).toBe('Older Undo history was trimmed.');
  });

  it('counts bytes as UTF-8 JSON plus two per label code unit', () => {
    expect(HistoryEntry.of({ a: 'é' }, 'ab').bytes).toBe(new TextEncoder().encode('{"a":"é"}').length + 4);
    expect(() => HistoryEntry.of(undefined)).toThrow('Invalid history snapshot.');
  });

  it('after an undo, a new edit empties the redo side', () => {
    const history = new UndoHistory();
    history.record(doc(0), 'A');
    expect(history.undo(doc(1))).toEqual(doc(0));
    expect(history.future).toHaveLength(1);
    history.record(doc(0), 'B');
    expect(history.future).toHaveLength(0);
  });

  it('undo then redo returns the same document text and labels on both sides', () => {
    const history = new UndoHistory();
    history.record(doc(0), 'Draw');
    const undone = history.restore(doc(1), false);
    expect(undone?.json).toBe('{"n":0}');
    expect(history.redoLabel).toBe('Draw');
    expect(history.undoLabel).toBeUndefined();
    const redone = history.restore(undone?.project, true);
    expect(redone?.json).toBe('{"n":1}');
    expect(history.undoLabel).toBe('Draw');
    expect(history.redoLabel).toBeUndefined();
    expect(history.restore(doc(1), true)).toBeUndefined();
  });

  it('a prepared commit step after another edit was recorded is stale and changes nothing', () => {
    const history = new UndoHistory();
    const step = history.prepareRecord(doc(0), 'Prepared');
    history.record(doc(1), 'Other');
    const revision = history.revision;
    expect(step).toThrow('Prepared history is stale.');
    expect(history.revision).toBe(revision);
    expect(history.past.map((entry) => entry.label)).toEqual(['Other']);
  });

  it('a prepared commit step runs once', () => {
    const history = new UndoHistory();
    const step = history.prepareRecord(doc(0), 'Once');
    step();
    expect(step).toThrow('Prepared history is stale.');
  });

  it('refuses a before-image whose JSON changes the history while it is written', () => {
    const history = new UndoHistory();
    const sneaky = { toJSON: () => { history.clear(); return 1; } };
    expect(() => history.prepareRecord(sneaky, 'x')).toThrow('History changed while preparing its before-image.');
  });

  it('tells when a restored step is too large for the other side', () => {
    const history = new UndoHistory(50);
    history.record(doc(0), 'Grow');
    history.undo({ big: 'x'.repeat(100) });
    expect(history.notice).toBe('This step is too large to redo.');
    expect(history.future).toHaveLength(0);
  });

  it('takes a history snapshot without writing its text again', () => {
    const history = new UndoHistory();
    history.record(new HistorySnapshot('{"n":7}', doc(7)), 'Snap');
    expect(history.past[0].readJson()).toBe('{"n":7}');
  });

  it('clear empties both sides and the notice', () => {
    const history = new UndoHistory(10);
    history.record({ big: 'x'.repeat(100) }, '');
    history.clear();
    expect([history.past, history.future, history.notice]).toEqual([[], [], '']);
    expect(() => new UndoHistory(0)).toThrow('Invalid Undo history byte budget.');
  });

  it('keep-newest stops at the first entry that does not fit and keeps 30 by default', () => {
    const list = [{ bytes: 1 }, { bytes: 50 }, { bytes: 10 }, { bytes: 10 }];
    expect(keepNewest(list, 30)).toEqual([{ bytes: 10 }, { bytes: 10 }]);
    expect(keepNewest(Array.from({ length: 40 }, () => ({ bytes: 1 })), 1000)).toHaveLength(30);
  });
});
