// The "color" property panel: one colour target at a time, a colour field,
// a hex field, the user's palette and the colours the project uses.
import { useState } from 'preact/hooks';
import { changeLayerOutlineColor } from '../document/documentEdits';
import { changeStageColor } from '../document/documentSettings';
import {
  collectProjectColors,
  defaultSwatches,
  filterProjectColors,
  parseHexColor,
  removeSwatch,
  replaceSwatch,
  storeSwatches,
} from './colorSwatches';
import { working, type ShellState } from './shellState';
import { chooseStrokeColor } from '../tools/toolState';
import { colorTargetsExclusion } from './editorMode';
import { heldControlReason } from './commandReasons';

export interface ColorTarget {
  id: string;
  label: string;
  color?: string;
  /** Absent while the target is read-only. */
  apply?: (color: string) => void;
  /** Why the target is read-only, while it is. */
  held?: string;
}

const FINISH_SWATCHES = 'Finish editing the swatches first (Done editing).';

/** The targets that exist in this build, in panel order. */
export function colorTargets(shell: ShellState): ColorTarget[] {
  const store = shell.current.value;
  const state = store.state;
  const readOnly = working(shell) || shell.mode.excludes(colorTargetsExclusion).value || state.liveMotionView.value;
  const held = readOnly ? heldControlReason(shell, colorTargetsExclusion) : undefined;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const targets: ColorTarget[] = [
    { id: 'drawing-fill', label: 'Drawing fill', color: shell.drawingFill.value, apply: (color) => (shell.drawingFill.value = color) },
    { id: 'drawing-stroke', label: 'Drawing stroke', color: shell.drawingStroke.value, apply: (color) => chooseStrokeColor(shell.tools, color) },
  ];
  if (!shell.mode.session('symbolInPlace').value) {
    targets.push({ id: 'stage', label: 'Stage background', color: state.document.value.background, apply: readOnly ? undefined : (color) => changeStageColor(store, color), held });
  }
  if (layer) {
    targets.push({
      id: 'layer-outline',
      label: 'Layer outline',
      color: layer.outlineColor,
      apply: readOnly ? undefined : (color) => changeLayerOutlineColor(store, layer.id, color),
      held,
    });
  }
  return targets;
}

const upper = (color: string) => color.toUpperCase();

export function ColorPanel({ shell }: { shell: ShellState }) {
  const targets = colorTargets(shell);
  const [targetId, setTargetId] = useState(targets[0].id);
  const [editing, setEditing] = useState(false);
  const [chosen, setChosen] = useState(0);
  const [hint, setHint] = useState(false);
  const [projectOpen, setProjectOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState(64);
  const target = targets.find((candidate) => candidate.id === targetId) ?? targets[0];
  const swatches = shell.swatches.value;
  const current = editing ? (swatches[chosen] ?? '#000000') : (target.color ?? '#000000');
  const canApply = editing || target.apply !== undefined;
  const held = canApply ? undefined : target.held;

  const setSwatches = (next: string[]) => {
    storeSwatches(next);
    shell.swatches.value = next;
  };

  const applyValue = (text: string) => {
    const color = parseHexColor(text);
    if (color === null) {
      setHint(true);
      return;
    }
    if (color === current) return;
    if (editing) {
      const next = replaceSwatch(swatches, chosen, color);
      setSwatches(next.swatches);
      setChosen(next.index);
    } else target.apply?.(color);
  };

  const projectColors = projectOpen ? filterProjectColors(collectProjectColors([shell.current.value.state.document.value]), search) : [];

  return (
    <div class="color-panel" role="group" aria-label="Color controls">
      <label class="field">
        <span>Edit color for</span>
        <select aria-label="Color target" value={target.id} disabled={editing} title={editing ? FINISH_SWATCHES : undefined} onChange={(event) => setTargetId(event.currentTarget.value)}>
          {targets.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>{candidate.label}</option>
          ))}
        </select>
      </label>
      <div class="row">
        <input
          type="color"
          aria-label={editing ? 'Palette swatch color' : 'Paint color'}
          value={current}
          disabled={!canApply}
          title={held}
          onChange={(event) => applyValue(event.currentTarget.value)}
        />
        <label class="field">
          <span>Hex</span>
          <input
            type="text"
            class="hex-field"
            aria-label={editing ? 'Palette swatch hex' : 'Paint hex'}
            maxLength={7}
            spellcheck={false}
            value={upper(current)}
            disabled={!canApply}
            title={held}
            onInput={() => setHint(false)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') event.currentTarget.blur();
            }}
            onChange={(event) => applyValue(event.currentTarget.value)}
          />
        </label>
      </div>
      {hint && <p class="hint" role="status">Enter a hex color such as #2389ED.</p>}
      <div class="row">
        <span>Palette</span>
        <button type="button" aria-pressed={editing ? 'true' : 'false'} onClick={() => setEditing(!editing)}>
          {editing ? 'Done editing' : 'Edit swatches'}
        </button>
      </div>
      <div class="swatches" role="group" aria-label="Palette swatches">
        {swatches.map((swatch, index) => (
          <button
            key={swatch}
            type="button"
            class="swatch"
            style={{ background: swatch }}
            title={held ? `${upper(swatch)}: ${held}` : upper(swatch)}
            aria-label={`Palette ${upper(swatch)}`}
            aria-pressed={(editing ? index === chosen : swatch === current) ? 'true' : 'false'}
            disabled={!canApply}
            onClick={() => (editing ? setChosen(index) : target.apply?.(swatch))}
          />
        ))}
      </div>
      <div class="row">
        {editing ? (
          <>
            <button
              type="button"
              disabled={swatches.length === 0}
              title={swatches.length === 0 ? 'The palette has no swatches left.' : undefined}
              onClick={() => {
                const next = removeSwatch(swatches, chosen);
                setSwatches(next.swatches);
                setChosen(Math.max(0, next.index));
              }}
            >
              Remove swatch
            </button>
            <button
              type="button"
              onClick={() => {
                setSwatches([...defaultSwatches]);
                setChosen(0);
              }}
            >
              Reset palette
            </button>
          </>
        ) : (
          <button type="button" disabled={swatches.includes(current)} title={swatches.includes(current) ? 'The palette already holds the current color.' : undefined} onClick={() => setSwatches([...swatches, current])}>
            Add current color
          </button>
        )}
      </div>
      <details onToggle={(event) => setProjectOpen((event.currentTarget as HTMLDetailsElement).open)}>
        <summary>Project colors</summary>
        {projectOpen && (
          <>
            <input
              type="search"
              aria-label="Search project colors"
              placeholder="Search hex colors"
              value={search}
              onInput={(event) => {
                setSearch(event.currentTarget.value);
                setShown(64);
              }}
            />
            <div class="swatches" role="group" aria-label="Project swatches">
              {projectColors.slice(0, shown).map((color) => (
                <button
                  key={color}
                  type="button"
                  class="swatch"
                  style={{ background: color }}
                  title={editing ? `${upper(color)}: ${FINISH_SWATCHES}` : held ? `${upper(color)}: ${held}` : upper(color)}
                  aria-label={`Project ${upper(color)}`}
                  aria-pressed={color === current ? 'true' : 'false'}
                  disabled={!canApply || editing}
                  onClick={() => target.apply?.(color)}
                />
              ))}
            </div>
            {projectColors.length > shown && <button type="button" onClick={() => setShown(shown + 64)}>Show more colors</button>}
            {projectColors.length === 0 && <p>{search.trim() === '' ? 'No project colors yet.' : 'No matching colors.'}</p>}
          </>
        )}
      </details>
    </div>
  );
}
