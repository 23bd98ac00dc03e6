// The point controls of the sampled motion stage: for a picked Bezier path the
// anchor and tangent sections, for a picked even-odd compound polygon the
// contour anchor and contour tangent sections. Each section chooses its point
// by number, shows and takes its document position, previews it and promotes
// it; tangent sections choose among the node's existing handles and may align
// the opposite handle.
import { useEffect, useState } from 'preact/hooks';
import { numberText, readNumber } from '../base/numberText';
import type { HandlePart, SampledPointTwin } from './sampledNodes';
import type { SampledPointCommands, SampledPointTwinCommands } from './sampledPointCommands';

export interface SampledPointControlsProps {
  commands: SampledPointCommands;
  /** The editor is busy or playing, or a handle session is open. */
  held: boolean;
  /** Names the picked unit: a new pick starts the sections afresh. */
  pickKey: string;
}

interface TwinTexts {
  drag: string;
  author: string;
  /** The authoring label while the opposite handle is aligned. */
  pairedAuthor?: string;
  /** The contour number's label (compound sections). */
  contour?: string;
  node: string;
  /** The handle chooser's label (tangent sections). */
  handle?: string;
  x: string;
  y: string;
  preview: string;
  promote: string;
  note?: string;
}

const TEXTS: Record<SampledPointTwin, TwinTexts> = {
  node: {
    drag: 'Pick and drag original anchors',
    author: 'Author node on release',
    node: 'Node number',
    x: 'Node document X',
    y: 'Node document Y',
    preview: 'Preview sampled node position',
    promote: 'Promote and position sampled node',
    note: 'Moves one original Bezier anchor and its existing handles. Topology stays fixed; both recipes must already allow node interpolation. Other transform drafts apply separately.',
  },
  tangent: {
    drag: 'Pick and drag original tangents',
    author: 'Author tangent on release',
    pairedAuthor: 'Author paired tangent on release',
    node: 'Tangent node number',
    handle: 'Existing tangent',
    x: 'Tangent document X',
    y: 'Tangent document Y',
    preview: 'Preview sampled tangent position',
    promote: 'Promote and position sampled tangent',
  },
  'compound-anchor': {
    drag: 'Pick and drag original contour anchor drafts',
    author: 'Author compound anchor on valid release',
    contour: 'Anchor contour number',
    node: 'Contour anchor number',
    x: 'Anchor document X',
    y: 'Anchor document Y',
    preview: 'Preview sampled compound anchor position',
    promote: 'Promote and position sampled compound anchor',
    note: 'Moves the original anchor with its existing handle offsets. Tangent and transform drafts apply separately.',
  },
  compound: {
    drag: 'Pick and drag original contour handle drafts',
    author: 'Author compound tangent on valid release',
    contour: 'Contour number',
    node: 'Contour node number',
    handle: 'Existing compound tangent',
    x: 'Tangent document X',
    y: 'Tangent document Y',
    preview: 'Preview sampled compound tangent position',
    promote: 'Promote and position sampled compound tangent',
    note: 'Edits one original contour handle. Other rings and anchors stay fixed; node interpolation must already be enabled. Transform drafts apply separately.',
  },
};

export const COUPLING_LABEL = 'Align opposite handle, preserving its document-space length';
const HANDLE_NAMES: Record<HandlePart, string> = { in: 'Incoming', out: 'Outgoing' };

const ESCAPE_RESTORES = ' Escape restores prior drafts.';

/** The hint under a point section while its drag option is on: what a drag does and what its release does. */
export function pointDragHint(twin: SampledPointTwin, drag: boolean, author: boolean, coupled: boolean): string | null {
  if (!drag) return null;
  if (twin === 'node' || twin === 'compound-anchor') {
    const release = author ? 'Release authors one undo step.' : 'Release keeps a preview; commit explicitly.';
    return `Pick an anchor, then drag the selected original anchor. Shift constrains the document axis. ${release}${ESCAPE_RESTORES}`;
  }
  const pick = coupled ? 'Pick and drag paired tangent drafts' : 'Pick and drag original tangent handles';
  const release = coupled
    ? author
      ? 'Valid paired release freshly authors one undo step.'
      : 'Paired release keeps a preview; commit explicitly.'
    : author
      ? 'Valid release freshly authors one undo step.'
      : 'Release keeps a preview; commit explicitly.';
  return `${pick}. ${release}${ESCAPE_RESTORES}`;
}

/** A typed number; an empty or unreadable field counts as not finite. */

function NumberInput({ label, value, disabled, onChange }: { label: string; value: number; disabled: boolean; onChange: (value: number) => void }) {
  return (
    <label class="field">
      <span>{label}</span>
      <input type="number" step="any" aria-label={label} value={numberText(value)} disabled={disabled} onChange={(event) => onChange(readNumber(event.currentTarget.value))} />
    </label>
  );
}

function TwinSection({ twin, held }: { twin: SampledPointTwinCommands; held: boolean }) {
  const texts = TEXTS[twin.twin];
  const [numbers, setNumbers] = useState({ contour: NaN, node: NaN });
  const selection = twin.selection.value;
  // A press on the stage may choose another point than the typed one: the numbers show the chosen point.
  useEffect(() => {
    if (selection !== null) setNumbers({ contour: selection.contour === undefined ? NaN : selection.contour + 1, node: selection.index + 1 });
  }, [selection]);
  const drafts = twin.drafts.value;
  const proposal = twin.proposal.value;
  const choose = (next: { contour: number; node: number }) => {
    setNumbers(next);
    if (Number.isSafeInteger(next.node) && (texts.contour === undefined || Number.isSafeInteger(next.contour))) twin.select(next.node, texts.contour === undefined ? undefined : next.contour);
  };
  const usable = !held && twin.usable.value;
  const options = twin.options.value;
  const author = texts.pairedAuthor !== undefined && twin.coupled.value ? texts.pairedAuthor : texts.author;
  const hint = pointDragHint(twin.twin, options.drag, options.author, twin.coupled.value);
  return (
    <fieldset class="sampled-point-section">
      <label class="check">
        <input type="checkbox" checked={options.drag} disabled={held} onChange={(event) => twin.setOption('drag', event.currentTarget.checked)} />
        <span>{texts.drag}</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={options.author} disabled={held || !options.drag} onChange={(event) => twin.setOption('author', event.currentTarget.checked)} />
        <span>{author}</span>
      </label>
      {hint !== null && <p class="hint">{hint}</p>}
      {texts.contour !== undefined && <NumberInput label={texts.contour} value={numbers.contour} disabled={held} onChange={(contour) => choose({ ...numbers, contour })} />}
      <NumberInput label={texts.node} value={numbers.node} disabled={held} onChange={(node) => choose({ ...numbers, node })} />
      {texts.handle !== undefined && (
        <>
          <label class="field">
            <span>{texts.handle}</span>
            <select
              aria-label={texts.handle}
              value={selection?.part ?? ''}
              disabled={held || selection === null}
              onChange={(event) => {
                const value = event.currentTarget.value;
                if (value === 'in' || value === 'out') twin.chooseHandle(value);
              }}
            >
              <option value="">Choose original handle</option>
              {(selection?.handles ?? []).map((part) => (
                <option key={part} value={part}>
                  {HANDLE_NAMES[part]}
                </option>
              ))}
            </select>
          </label>
          <label class="check">
            <input
              type="checkbox"
              checked={twin.coupled.value}
              disabled={held || (selection?.handles.length ?? 0) < 2}
              onChange={(event) => twin.setCoupled(event.currentTarget.checked)}
            />
            <span>{COUPLING_LABEL}</span>
          </label>
        </>
      )}
      <NumberInput label={texts.x} value={drafts.x} disabled={held || selection === null} onChange={(value) => twin.setDraft('x', value)} />
      <NumberInput label={texts.y} value={drafts.y} disabled={held || selection === null} onChange={(value) => twin.setDraft('y', value)} />
      <div class="button-row">
        <button type="button" disabled={!usable || proposal !== null} onClick={() => twin.preview()}>
          {texts.preview}
        </button>
        <button type="button" disabled={!usable} onClick={() => twin.commit()}>
          {texts.promote}
        </button>
      </div>
      {texts.note !== undefined && <p class="hint">{texts.note}</p>}
      {proposal !== null && (
        <div class="sampled-stage-proposal" role="status">
          <p>{`Proposed ${proposal.kind} position · not applied.`}</p>
          <button type="button" onClick={() => twin.discardProposal()}>
            Discard sampled stage proposal
          </button>
        </div>
      )}
    </fieldset>
  );
}

export function SampledPointControls({ commands, held, pickKey }: SampledPointControlsProps) {
  const offered = commands.offered.value;
  if (offered.length === 0) return null;
  return (
    <div class="sampled-point-controls">
      {offered.map((twin) => (
        <TwinSection key={`${pickKey}:${twin}`} twin={commands.twins[twin]} held={held} />
      ))}
    </div>
  );
}
