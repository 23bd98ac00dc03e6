// The tween settings dialog: the frame range, easing, scale-and-skew and
// endpoint-key options of a motion or shape tween, or only the easing of an
// open motion tween. Submitting applies the settings as one edit; refusals
// stay in the dialog's alert line.
import { useRef, useState } from 'preact/hooks';
import type { MotionEasing } from '../document/easing';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import { timelineView } from '../timeline/timelineState';
import { applyTweenSettings, EDIT_TWEEN_LABEL, openTweenSettings, type TweenDialogValues } from '../timeline/tweenCommands';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const EASINGS: [string, string][] = [
  ['linear', 'Linear'],
  ['in', 'Ease in'],
  ['out', 'Ease out'],
  ['in-out', 'Ease in and out'],
];

const EXPLANATIONS = {
  shape: 'Interpolates compatible vector nodes, primitive dimensions, stroke widths and paint. Symbols, text, bitmaps and groups require editable vector artwork first.',
  motion: 'Interpolates position, rotation, opacity and paint. Existing artwork types and identities must match at the endpoints.',
};
const NOTES = {
  motion: 'If the end key is missing, the tween holds its starting pose until you insert a keyframe. Enable matching keys to create the endpoint now.',
  shape: 'Creates a live tween between endpoint keys. Other authored keys are preserved.',
};

export function TweenSettingsDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const opened = useRef(
    (() => {
      const request = timelineView(store).tweenDialog.value;
      const prepared = request ? openTweenSettings(store, request) : null;
      return request && prepared ? { request, ...prepared } : null;
    })(),
  ).current;
  const [values, setValues] = useState<TweenDialogValues | null>(opened?.initial ?? null);
  const current = useRef(values);
  current.current = values;
  const [error, setError] = useState('');
  if (!opened || !values) return null;
  const { request, source } = opened;
  const project = source.document;
  const layer = project.layers.find((entry) => entry.id === request.layerId);
  const set = <K extends keyof TweenDialogValues>(key: K, value: TweenDialogValues[K]) => {
    const next = { ...values, [key]: value };
    current.current = next;
    setValues(next);
  };
  const close = () => {
    timelineView(store).tweenDialog.value = null;
    onClose();
  };
  const submit = () => {
    if (shell.current.value !== store) {
      setError('The original layer or timeline changed. Reopen tween conversion.');
      return;
    }
    const submitted = { ...values };
    const message = applyTweenSettings(store, source, request, submitted, () => current.current ?? submitted);
    if (message !== '') {
      setError(message);
      return;
    }
    if (!request.easingOnly && store.state.document.value !== project) {
      setCurrentFrame(store, submitted.start);
      const converted = store.state.document.value.layers.find((entry) => entry.id === request.layerId);
      setSelection(store, converted ? keyAtFrame(converted, submitted.start).shapes.map((shape) => shape.id) : []);
      shellStageTools(shell).chooseTool('select');
    }
    close();
  };
  const easeValue = typeof values.ease === 'string' ? values.ease : 'custom';
  // Opened on an existing tween, the dialog edits it: its own title and an "Apply" that changes that tween.
  const title = request.easingOnly || request.editing ? EDIT_TWEEN_LABEL : `Convert to ${request.kind} tween`;
  const submitText = request.easingOnly ? 'Apply easing' : request.editing ? 'Apply' : `Create ${request.kind} tween`;
  const help = request.easingOnly
    ? 'This curve applies when you add an endpoint keyframe.'
    : request.editing
      ? 'Changes apply to this tween.'
      : 'Changes apply to this tween when you create it.';
  return (
    <Dialog
      kind="tween-settings"
      title={title}
      focus=".tween-easing"
      onClose={close}
      footer={
        <>
          <button type="button" onClick={submit}>
            {submitText}
          </button>
          <button type="button" onClick={close}>
            Cancel
          </button>
        </>
      }
    >
      <form
        class="tween-settings-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <p class="tween-settings-layer">{layer?.name ?? ''}</p>
        {!request.easingOnly && (
          <>
            <label class="field">
              <span>Start frame</span>
              <input type="number" min={1} max={project.duration} step={1} value={values.start + 1}
                onInput={(event) => set('start', Number(event.currentTarget.value) - 1)} />
            </label>
            <label class="field">
              <span>End frame</span>
              <input type="number" min={1} max={project.duration} step={1} value={values.end + 1}
                onInput={(event) => set('end', Number(event.currentTarget.value) - 1)} />
            </label>
          </>
        )}
        <label class="field">
          <span>Tween easing</span>
          <select class="tween-easing" value={easeValue}
            onChange={(event) => set('ease', (event.currentTarget.value === 'custom' ? opened.initial.ease : event.currentTarget.value) as MotionEasing)}>
            {EASINGS.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
            {typeof opened.initial.ease !== 'string' && <option value="custom">Custom curve</option>}
          </select>
        </label>
        <p class="hint">{help}</p>
        {!request.easingOnly && (
          <>
            <label class="check">
              <input type="checkbox" checked={values.affine} onChange={(event) => set('affine', event.currentTarget.checked)} />
              Allow scale and skew
            </label>
            <label class="check">
              <input type="checkbox" checked={values.createEndpoints} onChange={(event) => set('createEndpoints', event.currentTarget.checked)} />
              Create missing matching endpoint keys
            </label>
            <p class="hint">{EXPLANATIONS[request.kind]}</p>
            <p class="hint">{NOTES[request.kind]}</p>
          </>
        )}
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}
