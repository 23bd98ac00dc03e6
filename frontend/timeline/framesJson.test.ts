import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites, type EditorStore } from '../document/editorStore';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import { keyShapes, timelineProject } from './fixtures';
import { copyFrameJson, insertFrameJson, type TextClipboard } from './framesJson';
import { selectFrames, timelineView } from './timelineState';

function store(): EditorStore {
  return createEditorStore(
    timelineProject(
      [
        { id: 'low', keys: { 0: [] } },
        { id: 'mid', keys: { 0: [] } },
        { id: 'top', keys: { 0: ['t0'], 2: ['t2'] } },
      ],
      { duration: 10 },
    ),
  );
}

/** A clipboard holding text in memory. */
function memoryClipboard(): TextClipboard & { text: string } {
  const clipboard = {
    text: '',
    writeText: async (text: string) => void (clipboard.text = text),
    readText: async () => clipboard.text,
  };
  return clipboard;
}

const notice = (s: EditorStore) => s.state.notice.value;

describe('Tavrin Frame JSON on the timeline', () => {
  it('copies the selected frames and inserts them at the current cell as one undoable step', async () => {
    const s = store();
    const clipboard = memoryClipboard();
    selectFrames(s, { layerIds: ['top'], start: 0, end: 3 });
    await copyFrameJson(s, clipboard);
    expect(s.state.status.value).toBe('Copied Tavrin Frame JSON');
    expect(JSON.parse(clipboard.text).tracks).toHaveLength(1);

    selectFrames(s, null);
    setActiveLayer(s, 'mid');
    setCurrentFrame(s, 5);
    await insertFrameJson(s, clipboard);
    expect(notice(s)).toBe('');
    expect(s.state.status.value).toBe('Inserted Tavrin Frame JSON');
    const pasted = keyShapes(s.state.document.value, 'mid');
    expect(Object.keys(pasted).map(Number)).toEqual(expect.arrayContaining([5, 7]));
    expect(pasted[5]).toHaveLength(1);
    expect(pasted[5][0]).not.toBe('t0');
    undoEdit(s);
    expect(keyShapes(s.state.document.value, 'mid')).toEqual({ 0: [] });
  });

  it.each([
    ['no clipboard writing', (s: EditorStore) => copyFrameJson(s, {}), 'Error: This browser does not support writing Tavrin Frame JSON.'],
    ['no clipboard reading', (s: EditorStore) => insertFrameJson(s, {}), 'Error: This browser does not support reading Tavrin Frame JSON.'],
    [
      'selected rows that are collapsed away',
      (s: EditorStore) => {
        applyEdit(s, 'Folder create', (project) => {
          project.folders = [{ id: 'f', name: 'F' }];
          project.layers[2].folderId = 'f';
        });
        timelineView(s).collapsed.value = new Set(['f']);
        selectFrames(s, { layerIds: ['top'], start: 0, end: 1 });
        return copyFrameJson(s, memoryClipboard());
      },
      'Error: Select visible timeline rows before copying frames.',
    ],
    [
      'a cell beyond the duration',
      (s: EditorStore) => {
        editorWrites(s).frame.value = 10;
        return insertFrameJson(s, memoryClipboard());
      },
      'Error: Choose an existing timeline cell to insert Tavrin Frame JSON.',
    ],
    [
      'a destination that moved while the clipboard was read',
      (s: EditorStore) =>
        insertFrameJson(s, {
          readText: async () => {
            setCurrentFrame(s, 3);
            return '{}';
          },
        }),
      'Error: The frame paste destination changed. Paste again in the current timeline.',
    ],
    ['text that is not Tavrin Frame JSON', (s: EditorStore) => insertFrameJson(s, { readText: async () => 'hello' }), 'Error: Copy valid Tavrin Frame JSON to the system clipboard.'],
  ])('refuses %s and changes nothing', async (_name, run, message) => {
    const s = store();
    const result = run(s);
    const before = s.state.document.value;
    await result;
    expect(notice(s)).toBe(message);
    expect(s.state.document.value).toBe(before);
  });
});
