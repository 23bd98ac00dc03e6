// The frame label and comment editor: one field for the label name or the
// comment text at a frame. Saving replaces or adds the entry, "Remove"
// deletes it; a refusal stays in the dialog's alert line.
import { useRef, useState } from 'preact/hooks';
import { COMMENT_LIMIT, annotationAt } from '../timeline/frameAnnotations';
import { frameAnnotationEdit } from '../timeline/timelineEdits';
import { timelineView } from '../timeline/timelineState';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';

export function FrameAnnotationDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const opened = useRef({ document: store.state.document.value, target: timelineView(store).annotation.value }).current;
  const target = opened.target;
  const existing = target ? annotationAt(opened.document, target.kind, target.frame) : undefined;
  const [text, setText] = useState(existing ?? '');
  const [error, setError] = useState('');
  if (!target) return null;
  const isLabel = target.kind === 'label';
  const close = () => {
    timelineView(store).annotation.value = null;
    onClose();
  };
  const save = (value: string | null) => {
    if (shell.current.value !== store) {
      setError(`The original timeline changed. Reopen the frame ${target.kind}.`);
      return;
    }
    const message = frameAnnotationEdit(store, opened.document, target.kind, target.frame, value);
    if (message !== '') setError(message);
    else close();
  };
  const title = `${isLabel ? 'Frame label' : 'Frame comment'} · Frame ${target.frame + 1}`;
  return (
    <Dialog
      kind="frame-annotation-dialog"
      title={title}
      focus=".frame-annotation-text"
      onClose={close}
      footer={
        <>
          <button type="button" onClick={() => save(text)}>
            Save
          </button>
          {existing !== undefined && (
            <button type="button" onClick={() => save(null)}>
              Remove
            </button>
          )}
          <button type="button" onClick={close}>
            Cancel
          </button>
        </>
      }
    >
      <form
        class="frame-annotation-form"
        onSubmit={(event) => {
          event.preventDefault();
          save(text);
        }}
      >
        <label class="field">
          <span>{isLabel ? 'Label' : 'Comment'}</span>
          {isLabel ? (
            <input type="text" class="frame-annotation-text" aria-label="Frame label name" maxLength={80} value={text}
              onInput={(event) => setText(event.currentTarget.value)} />
          ) : (
            <textarea class="frame-annotation-text" aria-label="Frame comment text" rows={4} maxLength={COMMENT_LIMIT} value={text}
              onInput={(event) => setText(event.currentTarget.value)} />
          )}
        </label>
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}
