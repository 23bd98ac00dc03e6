// The "Two-bone rig" fieldset: binding two selected lines, attaching artwork
// to a bone, and posing a bound rig by its tip, one frame or a run of frames.
import { useState } from 'preact/hooks';
import { NumberField } from './SelectionPanels';
import { WholeNumber } from './MotionControls';
import { rigSelection, runBoneCommand, type BoneCommand } from '../timeline/boneRigCommands';
import type { ShellState } from './shellState';

export function BoneRigFields({ shell, busy }: { shell: ShellState; busy: () => boolean }) {
  const store = shell.current.value;
  const selection = rigSelection(store);
  const [target, setTarget] = useState<{ x: number; y: number } | null>(null);
  const [side, setSide] = useState(1);
  const [frames, setFrames] = useState({ first: 1, last: 3 });
  if (selection.kind === 'none') return null;
  const run = (command: BoneCommand) => runBoneCommand(store, command, busy());
  const tip = target ?? (selection.kind === 'rig' ? selection.tip : { x: 0, y: 0 });
  return (
    <fieldset class="motion-control">
      <legend>Two-bone rig</legend>
      {selection.kind === 'lines' && (
        <button type="button" title="The first-selected line is the root. The lines must share one endpoint." onClick={() => run({ kind: 'bind' })}>
          Bind selected lines
        </button>
      )}
      {selection.kind === 'attach' && (
        <button type="button" onClick={() => run({ kind: 'attach' })}>
          Attach artwork to bone
        </button>
      )}
      {selection.kind === 'detach' && (
        <button type="button" onClick={() => run({ kind: 'detach' })}>
          Detach artwork
        </button>
      )}
      {selection.kind === 'rig' && (
        <>
          <NumberField label="Tip X" value={tip.x} onCommit={(x) => setTarget({ ...tip, x })} />
          <NumberField label="Tip Y" value={tip.y} onCommit={(y) => setTarget({ ...tip, y })} />
          <label class="field">
            <span>Elbow side</span>
            <select aria-label="Elbow side" value={String(side)} onChange={(event) => setSide(Number(event.currentTarget.value))}>
              <option value="1">Right of target axis</option>
              <option value="-1">Left of target axis</option>
            </select>
          </label>
          <button
            type="button"
            onClick={() => {
              if (run({ kind: 'pose', target: tip, side })) setTarget(null);
            }}
          >
            Set bone pose
          </button>
          <fieldset class="motion-control">
            <legend>In-between poses</legend>
            <WholeNumber label="First pose frame" min={1} value={frames.first} onCommit={(first) => setFrames({ ...frames, first })} />
            <WholeNumber label="Last pose frame" min={1} value={frames.last} onCommit={(last) => setFrames({ ...frames, last })} />
            <button type="button" onClick={() => run({ kind: 'inBetween', first: frames.first, last: frames.last })}>
              Generate in-between poses
            </button>
          </fieldset>
          <button type="button" onClick={() => run({ kind: 'remove' })}>
            Remove bone bindings
          </button>
        </>
      )}
    </fieldset>
  );
}
