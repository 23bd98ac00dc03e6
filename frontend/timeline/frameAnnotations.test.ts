import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import type { Project } from '../document/records';
import { changeFrameAnnotation, type AnnotationKind } from './frameAnnotations';
import { timelineProject } from './fixtures';
import { frameAnnotationEdit } from './timelineEdits';

function annotated(): Project {
  const project = timelineProject([{ id: 'a' }], { duration: 20 });
  return { ...project, frameLabels: [{ frame: 4, name: 'walk' }], frameComments: [{ frame: 9, text: 'blink here' }] };
}

describe('frame labels and comments', () => {
  it.each<[string, AnnotationKind, number, string | null, string, unknown]>([
    ['adds a trimmed label, kept in frame order', 'label', 2, '  intro ', 'Add frame label', [{ frame: 2, name: 'intro' }, { frame: 4, name: 'walk' }]],
    ['renames a label that existed', 'label', 4, 'run', 'Rename frame label', [{ frame: 4, name: 'run' }]],
    ['removes the last label and its field', 'label', 4, null, 'Remove frame label', undefined],
    ['adds a comment', 'comment', 12, 'hold', 'Add frame comment', [{ frame: 9, text: 'blink here' }, { frame: 12, text: 'hold' }]],
    ['edits a comment that existed', 'comment', 9, 'blink twice', 'Edit frame comment', [{ frame: 9, text: 'blink twice' }]],
  ])('%s', (_name, kind, frame, text, label, list) => {
    const change = changeFrameAnnotation(annotated(), kind, frame, text);
    expect(change?.label).toBe(label);
    expect(kind === 'label' ? change?.project.frameLabels : change?.project.frameComments).toEqual(list);
    if (list === undefined) expect(Object.keys(change!.project)).not.toContain('frameLabels');
  });

  it('records nothing when the list stays the same', () => {
    expect(changeFrameAnnotation(annotated(), 'label', 4, 'walk')).toBeUndefined();
    expect(changeFrameAnnotation(annotated(), 'comment', 3, null)).toBeUndefined();
  });

  it.each<[string, AnnotationKind, number, string, string]>([
    ['a label beyond the timeline', 'label', 20, 'x', 'Choose an existing frame for its label.'],
    ['a blank label', 'label', 1, '   ', 'Enter a frame label.'],
    ['a comment beyond the timeline', 'comment', 20, 'x', 'Choose an existing frame for its comment.'],
    ['a comment over the limit', 'comment', 1, 'x'.repeat(2001), 'Enter a comment of up to 2000 characters.'],
  ])('refuses %s', (_name, kind, frame, text, message) => {
    expect(() => changeFrameAnnotation(annotated(), kind, frame, text)).toThrow(message);
  });

  it('saves as one undoable edit, and refuses when the timeline changed since the editor opened', () => {
    const store = createEditorStore(annotated());
    const opened = store.state.document.value;
    expect(frameAnnotationEdit(store, opened, 'label', 7, 'jump')).toBe('');
    expect(store.state.document.value.frameLabels).toEqual([{ frame: 4, name: 'walk' }, { frame: 7, name: 'jump' }]);
    expect(frameAnnotationEdit(store, opened, 'label', 8, 'land')).toBe('The original timeline changed. Reopen the frame label.');
    undoEdit(store);
    expect(store.state.document.value.frameLabels).toEqual([{ frame: 4, name: 'walk' }]);
    expect(frameAnnotationEdit(store, store.state.document.value, 'comment', 1, '   ')).toBe('Enter a comment of up to 2000 characters.');
  });
});
