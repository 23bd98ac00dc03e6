// The controls of one picked unit on the sampled motion stage: promote the
// pose as it is, or type a move, rotation, scale or skew, preview it on the
// stage and promote it with that one edit. The standing proposal says what it
// shows and offers its discard.
import { numberText, readNumber } from '../base/numberText';
import type { SampledPoseCommands, SampledPoseDraft, SampledPoseKind } from './sampledPoseCommands';
import { draftUsable } from './sampledPoseCommands';

export interface SampledUnitControlsProps {
  commands: SampledPoseCommands;
  /** A unit is picked. */
  picked: boolean;
  /** The editor is busy or playing, or a handle session is open. */
  held: boolean;
}

interface KindRow {
  kind: SampledPoseKind;
  preview: string;
  promote: string;
}

const ROWS: Record<SampledPoseKind, KindRow> = {
  move: { kind: 'move', preview: 'Preview sampled stage move', promote: 'Promote and move sampled stage pose' },
  rotation: { kind: 'rotation', preview: 'Preview sampled stage rotation', promote: 'Promote and rotate sampled stage pose' },
  scale: { kind: 'scale', preview: 'Preview sampled stage scale', promote: 'Promote and scale sampled stage pose' },
  skew: { kind: 'skew', preview: 'Preview sampled stage skew', promote: 'Promote and skew sampled stage pose' },
};

const NUMBER_FIELDS: [SampledPoseDraft, string][] = [
  ['x', 'X offset'],
  ['y', 'Y offset'],
  ['angle', 'Rotation degrees'],
  ['sx', 'Scale X %'],
  ['sy', 'Scale Y %'],
];

/** A typed number; an empty or unreadable field counts as not finite. */

export function SampledUnitControls({ commands, picked, held }: SampledUnitControlsProps) {
  const drafts = commands.drafts.value;
  const proposal = commands.proposal.value;
  const buttons = (row: KindRow) => {
    const usable = picked && !held && draftUsable(row.kind, drafts);
    return (
      <div class="button-row" key={row.kind}>
        <button type="button" disabled={!usable || proposal !== null} onClick={() => commands.previewSampledPose(row.kind)}>
          {row.preview}
        </button>
        <button type="button" disabled={!usable} onClick={() => commands.promoteSampledStagePose(row.kind)}>
          {row.promote}
        </button>
      </div>
    );
  };
  const field = ([draft, label]: [SampledPoseDraft, string]) => (
    <label class="field" key={draft}>
      <span>{label}</span>
      <input
        type="number"
        step="any"
        aria-label={label}
        value={numberText(drafts[draft] as number)}
        onChange={(event) => commands.setDraft(draft, readNumber(event.currentTarget.value))}
      />
    </label>
  );
  return (
    <div class="sampled-unit-controls">
      <div class="button-row">
        <button type="button" disabled={!picked || held} onClick={() => commands.promoteSampledStagePose()}>
          Promote sampled stage pose
        </button>
      </div>
      {field(NUMBER_FIELDS[0])}
      {field(NUMBER_FIELDS[1])}
      {buttons(ROWS.move)}
      {field(NUMBER_FIELDS[2])}
      {buttons(ROWS.rotation)}
      {field(NUMBER_FIELDS[3])}
      {field(NUMBER_FIELDS[4])}
      {buttons(ROWS.scale)}
      <label class="field">
        <span>Skew axis</span>
        <select aria-label="Skew axis" value={drafts.skewAxis} onChange={(event) => commands.setDraft('skewAxis', event.currentTarget.value === 'y' ? 'y' : 'x')}>
          <option value="x">Document X</option>
          <option value="y">Document Y</option>
        </select>
      </label>
      <label class="field">
        <span>Skew degrees</span>
        <input type="number" step="any" aria-label="Skew degrees" value={numberText(drafts.skewAngle)} onChange={(event) => commands.setDraft('skewAngle', readNumber(event.currentTarget.value))} />
      </label>
      {buttons(ROWS.skew)}
      {proposal !== null && (
        <div class="sampled-stage-proposal" role="status">
          <p>{`Proposed ${proposal.kind} · not applied. Discard the preview to pick or drag artwork.`}</p>
          <button type="button" onClick={() => commands.discardProposal()}>
            Discard sampled stage proposal
          </button>
        </div>
      )}
    </div>
  );
}
