// The bars and command groups around the symbol artwork canvas. They only
// render; the editor's session and model do the work.
import type { PlaybackMode, Shape, SymbolDefinition } from '../document/records';
import { depthLabel, hierarchyDepths, SIMPLIFY_UNAVAILABLE, type SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import type { SymbolEditorView } from '../symbols/symbolEditorView';
import { SymbolPaintToolOptions } from './SymbolPaintToolOptions';
import type { SymbolArtworkSession, SymbolCanvasTool } from './symbolArtworkSession';

const TOOLS: readonly [SymbolCanvasTool, string][] = [
  ['select', 'Select / move'],
  ['text', 'Text'],
  ['hierarchy', 'Select hierarchy units'],
  ['unitMove', 'Move selected hierarchy units'],
  ['unitRotate', 'Rotate selected hierarchy units'],
  ['unitScale', 'Scale selected hierarchy units'],
  ['unitSkew', 'Skew selected hierarchy units'],
  ['rectangle', 'Draw rectangle'],
  ['ellipse', 'Draw ellipse'],
  ['line', 'Draw line'],
  ['pencil', 'Draw pencil'],
  ['brush', 'Draw brush'],
  ['ink', 'Ink stroke'],
  ['bucket', 'Paint bucket'],
  ['eyedropper', 'Eyedropper'],
  ['bitmap', 'Bitmap handles'],
  ['gradient', 'Gradient handles'],
  ['pen', 'Draw Pen'],
  ['anchors', 'Edit anchors'],
];

const PLAYBACK: readonly [PlaybackMode, string][] = [
  ['loop', 'Loop'],
  ['once', 'Play once'],
  ['single', 'Single frame'],
  ['movie', 'Movie clip'],
];

const ZOOMS = [0.25, 0.5, 1, 2, 4];

const HIERARCHY_COMMANDS = [
  ['copy', 'Copy hierarchy units'],
  ['cut', 'Cut hierarchy units'],
  ['paste', 'Paste hierarchy units'],
  ['duplicate', 'Duplicate hierarchy units'],
  ['delete', 'Delete hierarchy units'],
  ['group', 'Group hierarchy units'],
  ['ungroup', 'Ungroup hierarchy units'],
  ['front', 'Bring hierarchy units to front'],
  ['back', 'Send hierarchy units to back'],
] as const;

/** The tool, its options and the zoom. */
export function SymbolArtworkBar({ session, view, disabled }: { session: SymbolArtworkSession; view: SymbolEditorView; disabled: boolean }) {
  const tool = session.tool.value;
  const range = session.viewport.range;
  return (
    <div class="symbol-editor-bar">
      <label class="field">
        <span>Symbol canvas tool</span>
        <select value={tool} disabled={disabled} onChange={session.chooseTool}>
          {TOOLS.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <SymbolPaintToolOptions tool={tool} options={session.paintOptions} pen={session.penSettings.options} disabled={disabled} />
      <label class="field">
        <span>Zoom</span>
        <select value={ZOOMS.includes(view.zoom) ? String(view.zoom) : 'custom'} onChange={(event) => session.viewport.chooseZoom(event.currentTarget.value)}>
          {!ZOOMS.includes(view.zoom) && <option value="custom">{Math.round(view.zoom * 100)} %</option>}
          {ZOOMS.filter((zoom) => zoom >= range.minimum && zoom <= range.maximum).map((zoom) => (
            <option key={zoom} value={String(zoom)}>
              {zoom * 100} %
            </option>
          ))}
          <option value="fit">Fit</option>
        </select>
      </label>
    </div>
  );
}

interface CommandProps {
  session: SymbolArtworkSession;
  model: SymbolArtworkModel;
  disabled: boolean;
  selected: Shape | undefined;
  typing: boolean;
  fill: string;
}

/** The artwork commands. */
export function SymbolArtworkCommands({ session, model, disabled, selected, typing, fill }: CommandProps) {
  const run = (name: Parameters<SymbolArtworkModel['command']>[0]) => () => model.command(name);
  return (
    <div class="symbol-editor-commands" role="group" aria-label="Symbol artwork commands">
      <button type="button" disabled={disabled} onClick={() => model.quickAdd('rectangle', fill)}>Add symbol rectangle</button>
      <button type="button" disabled={disabled} onClick={() => model.quickAdd('ellipse', fill)}>Add symbol ellipse</button>
      <button type="button" disabled={disabled || typing} onClick={() => session.startText(undefined, { x: 0, y: 0 })}>Add symbol text</button>
      <button type="button" disabled={disabled} onClick={run('copy')}>Copy symbol artwork</button>
      <button type="button" disabled={disabled} onClick={run('cut')}>Cut symbol artwork</button>
      <button type="button" disabled={disabled} onClick={run('paste')}>Paste symbol artwork</button>
      <button type="button" disabled={disabled} onClick={run('duplicate')}>Duplicate symbol artwork</button>
      <button type="button" disabled={disabled} onClick={run('delete')}>Delete symbol artwork</button>
      <button type="button" disabled={disabled} onClick={run('front')}>Bring symbol artwork to front</button>
      <button type="button" disabled={disabled} onClick={run('back')}>Send symbol artwork to back</button>
      <button type="button" disabled={disabled || !selected?.groups?.length} onClick={session.isolateGroup}>
        Edit symbol group in isolation
      </button>
      {model.simplifying.value ? (
        <button type="button" onClick={() => model.cancelSimplification()}>Cancel symbol simplification</button>
      ) : (
        <button
          type="button"
          disabled={disabled || model.host.simplify === undefined}
          title={model.host.simplify === undefined ? SIMPLIFY_UNAVAILABLE : undefined}
          onClick={() => void model.simplifySelection()}
        >
          Simplify selected symbol artwork
        </button>
      )}
      <button type="button" disabled={disabled} onClick={() => model.history(false)}>Undo artwork change</button>
      <button type="button" disabled={disabled} onClick={() => model.history(true)}>Redo artwork change</button>
    </div>
  );
}

interface NestedProps {
  session: SymbolArtworkSession;
  model: SymbolArtworkModel;
  symbols: readonly SymbolDefinition[];
  disabled: boolean;
  selected: Shape | undefined;
  /** The artwork has changes not yet applied, so navigation waits. */
  pending: boolean;
  navigate?: (instanceId: string) => void;
}

/** Placing, swapping and playing nested symbols. */
export function SymbolNestedControls({ session, model, symbols, disabled, selected, pending, navigate }: NestedProps) {
  const placeChoice = session.placeChoice.value;
  const nested = selected?.kind === 'symbol' && symbols.some((symbol) => symbol.id === selected.symbolId);
  return (
    <div class="symbol-editor-commands" role="group" aria-label="Nested symbols">
      <label class="field">
        <span>Library symbol</span>
        <select value={placeChoice} disabled={disabled} onChange={(event) => (session.placeChoice.value = event.currentTarget.value)}>
          <option value="">Choose a symbol</option>
          {symbols
            .filter((symbol) => symbol.id !== model.definition.id)
            .map((symbol) => (
              <option key={symbol.id} value={symbol.id}>
                {symbol.name}
              </option>
            ))}
        </select>
      </label>
      <button type="button" disabled={disabled || placeChoice === ''} onClick={() => model.placeNested(symbols, placeChoice)}>Place nested symbol</button>
      {nested && (
        <>
          <button type="button" disabled={disabled || placeChoice === ''} onClick={() => model.editNested(symbols, { swap: placeChoice })}>Swap nested symbol</button>
          <button type="button" disabled={disabled} onClick={() => model.editNested(symbols, { nativeSize: true })}>Use nested symbol native size</button>
          <label class="field">
            <span>Nested symbol playback</span>
            <select
              value={selected?.symbolPlayback?.mode ?? 'loop'}
              disabled={disabled}
              onChange={(event) => model.editNested(symbols, { mode: event.currentTarget.value as PlaybackMode })}
            >
              {PLAYBACK.map(([mode, label]) => (
                <option key={mode} value={mode}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span>Nested symbol first frame</span>
            <input
              type="number"
              min={1}
              max={10000}
              step={1}
              disabled={disabled}
              value={(selected?.symbolPlayback?.firstFrame ?? 0) + 1}
              onChange={(event) => {
                const frame = Number(event.currentTarget.value) - 1;
                if (Number.isInteger(frame) && frame >= 0 && frame < 10000) model.editNested(symbols, { firstFrame: frame });
              }}
            />
          </label>
          {navigate && (
            <button type="button" disabled={disabled || pending} onClick={() => navigate(selected!.id)}>
              Open nested symbol in stage context
            </button>
          )}
        </>
      )}
    </div>
  );
}

interface HierarchyProps {
  session: SymbolArtworkSession;
  model: SymbolArtworkModel;
  artwork: readonly Shape[];
  checked: readonly (readonly string[])[];
  disabled: boolean;
  selected: Shape | undefined;
  selectedId: string;
}

/** The hierarchy depth, the pivot and the commands on checked hierarchy units. */
export function SymbolHierarchyControls({ session, model, artwork, checked, disabled, selected, selectedId }: HierarchyProps) {
  const customPivot = session.customPivot.value;
  const depths = hierarchyDepths(artwork);
  return (
    <div class="symbol-editor-commands" role="group" aria-label="Hierarchy units">
      <label class="field">
        <span>Hierarchy depth</span>
        <select
          value={depthLabel(model.hierarchyRoot.value)}
          disabled={disabled}
          onChange={(event) => {
            const root = depths.find((path) => depthLabel(path) === event.currentTarget.value);
            if (root) model.setHierarchyRoot(root);
          }}
        >
          {depths.map((path) => (
            <option key={depthLabel(path)} value={depthLabel(path)}>
              {depthLabel(path)}
            </option>
          ))}
        </select>
      </label>
      <label class="check">
        <input type="checkbox" checked={customPivot !== null} disabled={disabled} onChange={(event) => session.toggleCustomPivot(event.currentTarget.checked)} />
        Use a custom pivot for the hierarchy transform
      </label>
      {customPivot && (
        <>
          <label class="field">
            <span>Pivot X</span>
            <input type="number" step="any" value={customPivot.x} onChange={(event) => (session.customPivot.value = { ...customPivot, x: Number(event.currentTarget.value) })} />
          </label>
          <label class="field">
            <span>Pivot Y</span>
            <input type="number" step="any" value={customPivot.y} onChange={(event) => (session.customPivot.value = { ...customPivot, y: Number(event.currentTarget.value) })} />
          </label>
        </>
      )}
      {HIERARCHY_COMMANDS.map(([name, label]) => (
        <button key={name} type="button" disabled={disabled || (name !== 'paste' && checked.length === 0)} onClick={() => model.hierarchyCommand(name)}>
          {label}
        </button>
      ))}
      <button
        type="button"
        disabled={disabled || checked.length === 0 || !selected?.groups?.length || checked.some((unit) => unit.includes(selectedId))}
        onClick={() => model.moveUnitsToGroup(selectedId, true)}
      >
        Move symbol selection to group
      </button>
    </div>
  );
}
