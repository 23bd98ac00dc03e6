// The timeline panel's button rows: the header with the playhead readout,
// transport, onion skin and key buttons, and the footer's layer buttons.
import { setCurrentFrame } from '../document/editorView';
import type { EditorStore } from '../document/editorStore';
import { commandEnabled, editorCommand, runCommand } from './commands';
import { commandDisabledReason } from './commandReasons';
import type { ShellState } from './shellState';

/** A timeline button of a command; `disabledBy` holds it back here with its reason, which the tooltip names as it does the command's own. */
function CommandButton({ shell, id, label, text, disabledBy = null }: { shell: ShellState; id: string; label: string; text: string; disabledBy?: string | null }) {
  const command = editorCommand(id);
  const context = { shell, origin: null };
  const reason = disabledBy ?? (commandEnabled(command, context) ? null : commandDisabledReason(command, context));
  return (
    <button type="button" aria-label={label} title={reason === null ? label : `${label}: ${reason}`}
      disabled={reason !== null}
      onClick={(event) => runCommand(command, { shell, origin: event.currentTarget })}>
      {text}
    </button>
  );
}

export function TimelineHeader({ shell, store }: { shell: ShellState; store: EditorStore }) {
  const project = store.state.document.value;
  const frame = store.state.frame.value;
  const label = (project.frameLabels ?? []).find((entry) => entry.frame === frame)?.name;
  const comment = (project.frameComments ?? []).find((entry) => entry.frame === frame)?.text;
  const onion = shell.view.value.onionSkin;
  const playing = shell.mode.timelinePlaying.value;
  return (
    <div class="timeline-header">
      <strong>TIMELINE</strong>
      <span class="timeline-readout">Frame {frame + 1} / {project.duration}</span>
      {label !== undefined && <span class="timeline-frame-label">{label}</span>}
      {comment !== undefined && <span class="timeline-frame-comment">{comment}</span>}
      <button type="button" aria-label="First frame" title="First frame" onClick={() => setCurrentFrame(store, 0)}>⇤</button>
      <CommandButton shell={shell} id="play" label={playing ? 'Stop playback' : 'Play animation'} text={playing ? 'Ⅱ' : '▶'} />
      <button type="button" aria-label="Last frame" title="Last frame" onClick={() => setCurrentFrame(store, project.duration - 1)}>⇥</button>
      <button type="button" aria-label="Onion skin" title="Toggle onion skin" aria-pressed={onion}
        onClick={(event) => runCommand(editorCommand('toggleOnionSkin'), { shell, origin: event.currentTarget })}>▧</button>
      <span class="timeline-time">{(frame / project.fps).toFixed(2)} s</span>
      <CommandButton shell={shell} id="keyframe" label="Keyframe" text="Keyframe" />
      <CommandButton shell={shell} id="blank" label="Blank" text="Blank" />
      <CommandButton shell={shell} id="removeKeys" label="Remove keyframe" text="− Key" disabledBy={frame === 0 ? 'The first frame always keeps its keyframe.' : null} />
    </div>
  );
}

export function TimelineFooter({ shell }: { shell: ShellState }) {
  return (
    <div class="timeline-footer">
      <CommandButton shell={shell} id="addLayer" label="Add layer" text="+" />
      <CommandButton shell={shell} id="deleteLayer" label="Delete layer" text="−" />
      <CommandButton shell={shell} id="layerUp" label="Move layer up" text="↑" />
      <CommandButton shell={shell} id="layerDown" label="Move layer down" text="↓" />
    </div>
  );
}
