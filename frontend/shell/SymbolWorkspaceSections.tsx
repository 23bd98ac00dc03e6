// The symbol workspace's sections: the header with its breadcrumbs, the
// timeline bar, the frame grid with its layer rows, the cell menu and the
// Timeline tools dialog. They only render; the workspace's session holds
// their state and handlers.
import type { Layer, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration } from '../document/symbols';
import type { StageSimplify } from '../symbols/stageFramePublication';
import { frameMenu } from '../symbols/symbolWorkspaceGrid';
import { FRAME_LIMIT, type FrameSelection, type TimelineToolsMark } from '../symbols/symbolWorkspaceModel';
import { SymbolTimelineLoader } from './SymbolTimelineLoader';
import type { SymbolWorkspaceSession } from './symbolWorkspaceSession';
import { SYMBOL_CHANGES_PENDING } from './commandReasons';

export function SymbolWorkspaceHeader({ session, draft }: { session: SymbolWorkspaceSession; draft: SymbolDefinition }) {
  const { workspace } = session;
  const { session: edit, sceneName } = session.props;
  return (
    <header class="symbol-workspace-header">
      <nav class="symbol-breadcrumbs" aria-label="Symbol breadcrumbs">
        <button type="button" title="Save symbol changes and return to the scene" onClick={session.publishDraft}>
          {sceneName}
        </button>
        {edit.parent && (
          <>
            <span aria-hidden="true">/</span>
            <button type="button" disabled={workspace.dirty} title={workspace.dirty ? SYMBOL_CHANGES_PENDING : undefined} onClick={() => workspace.returnToParent()}>
              {edit.parent.definition.name}
            </button>
          </>
        )}
        <span aria-hidden="true">/</span>
        <strong>{draft.name}</strong>
      </nav>
      <span class="symbol-kind">
        {draft.defaultPlayback === 'movie' ? 'Movie clip' : 'Graphic symbol'}
        {edit.context ? ' · In place' : ''}
      </span>
      <div class="symbol-workspace-actions">
        <button type="button" title="Timeline tools" onClick={() => session.openTimelineTools()}>Timeline tools…</button>
        <button type="button" class="primary" onClick={session.publishDraft}>Save and return to scene</button>
        <button type="button" onClick={session.cancel}>Cancel symbol editing</button>
      </div>
    </header>
  );
}

/** Playback, undo and redo, "Frames" and the frame and layer buttons above the grid. */
export function SymbolWorkspaceBar(props: { session: SymbolWorkspaceSession; layer: Layer | undefined; layerId: string; frame: number; duration: number; playing: boolean }) {
  const { session, layer, layerId, frame, duration, playing } = props;
  const { workspace, flushedEdit } = session;
  return (
    <div class="symbol-timeline-bar">
      <button type="button" aria-pressed={playing} onClick={session.togglePlayback}>
        {playing ? 'Stop symbol preview' : 'Play symbol preview'}
      </button>
      <button type="button" disabled={workspace.past.value.length === 0} onClick={() => workspace.undo(session.flush)}>Undo symbol timeline change</button>
      <button type="button" disabled={workspace.future.value.length === 0} onClick={() => workspace.redo(session.flush)}>Redo symbol timeline change</button>
      <label class="field">
        <span>Frames</span>
        <input type="number" min={1} max={FRAME_LIMIT} step={1} value={duration} onChange={(event) => session.setDuration(event.currentTarget)} />
      </label>
      <button type="button" disabled={layer?.locked || frame >= FRAME_LIMIT - 1} onClick={() => flushedEdit('frame')}>Insert frame</button>
      <button type="button" disabled={layer?.locked} onClick={() => flushedEdit('keyframe')}>Insert symbol keyframe</button>
      <button type="button" disabled={layer?.locked} onClick={() => flushedEdit('blank')}>Insert blank symbol keyframe</button>
      <button type="button" disabled={layer?.locked || frame === 0 || frame >= duration} onClick={() => flushedEdit('remove-keys')}>
        Remove keyframes
      </button>
      <button type="button" onClick={session.addLayer}>Add symbol layer</button>
      <button type="button" disabled={layerId === BASE_LAYER_ID || layer?.locked} onClick={session.deleteLayer}>Delete layer</button>
    </div>
  );
}

/** A layer row's name (or its rename field) and its properties, visibility and lock buttons. */
function SymbolLayerHead({ session, row, renaming, frame }: { session: SymbolWorkspaceSession; row: Layer; renaming: boolean; frame: number }) {
  return (
    <span class="symbol-layer-name" role="rowheader">
      {renaming ? (
        <input
          class="symbol-layer-rename"
          aria-label="Rename layer"
          maxLength={80}
          value={row.name}
          ref={(element) => element?.focus()}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === 'Escape') session.renaming.value = null;
            if (event.key === 'Enter') event.currentTarget.blur();
          }}
          onBlur={(event) => session.renameLayer(row.id, event.currentTarget.value, row.name)}
        />
      ) : (
        <button
          type="button"
          class="symbol-layer-button"
          onClick={() => session.moveTo(frame, row.id)}
          onDblClick={() => (session.renaming.value = row.id)}
          draggable={row.id !== BASE_LAYER_ID}
          onDragStart={(event) => event.dataTransfer?.setData('text/x-symbol-layer', row.id)}
          onDragOver={(event) => event.preventDefault()}
          onDrop={(event) => session.dropLayer(event, row.id)}
        >
          {row.name}
        </button>
      )}
      <button type="button" class="symbol-layer-toggle" aria-label={`Layer properties… ${row.name}`} title="Layer properties…" onClick={() => session.openProperties(row.id)}>
        …
      </button>
      <button
        type="button"
        class="symbol-layer-toggle"
        aria-label={`${row.visible ? 'Hide' : 'Show'} ${row.name}`}
        aria-pressed={!row.visible}
        onClick={() => session.setLayerFields(row.id, { visible: !row.visible })}
      >
        {row.visible ? '●' : '○'}
      </button>
      <button
        type="button"
        class="symbol-layer-toggle"
        aria-label={`${row.locked ? 'Unlock' : 'Lock'} ${row.name}`}
        aria-pressed={row.locked}
        onClick={() => session.setLayerFields(row.id, { locked: !row.locked })}
      >
        {row.locked ? '■' : '□'}
      </button>
    </span>
  );
}

interface GridProps {
  session: SymbolWorkspaceSession;
  layers: Layer[];
  layerId: string;
  frame: number;
  duration: number;
  shown: number;
  selection: FrameSelection;
  playingFrame: number | undefined;
}

/** The frame grid: the header of frame numbers and the layers top first, each with its cells. */
export function SymbolWorkspaceGrid(props: GridProps) {
  const { session, layers, layerId, frame, duration, shown, selection, playingFrame } = props;
  const dragTarget = session.dragTarget.value;
  const renaming = session.renaming.value;
  const selectedCell = (rowId: string, index: number) => selection.tracks.includes(rowId) && index >= selection.start && index <= selection.end;
  return (
    <div
      class="symbol-timeline-grid"
      ref={session.grid}
      role="grid"
      aria-label="Symbol frame grid"
      tabIndex={0}
      onKeyDown={session.onGridKey}
      onBlur={session.onGridBlur}
      onPointerUp={session.onGridPointerUp}
    >
      <div class="symbol-timeline-row header" role="row">
        <span class="symbol-layer-name" role="columnheader">Layer</span>
        {Array.from({ length: shown }, (_, index) => (
          <span key={index} role="columnheader" class={index === frame ? 'symbol-frame-head current' : 'symbol-frame-head'}>
            {index % 5 === 0 ? index + 1 : ''}
          </span>
        ))}
      </div>
      {[...layers].reverse().map((row) => {
        const keys = new Set(row.keys.map((key) => key.frame));
        return (
          <div key={row.id} role="row" class={row.id === layerId ? 'symbol-timeline-row current' : 'symbol-timeline-row'}>
            <SymbolLayerHead session={session} row={row} renaming={renaming === row.id} frame={frame} />
            {Array.from({ length: shown }, (_, index) => {
              const classes = ['symbol-frame-cell'];
              if (index >= duration) classes.push('past-end');
              if (keys.has(index)) classes.push(row.keys.find((key) => key.frame === index)!.shapes.length > 0 ? 'key' : 'blank-key');
              if (selectedCell(row.id, index)) classes.push('selected');
              if (index === frame && row.id === layerId) classes.push('current');
              if (playingFrame === index) classes.push('playing');
              if (dragTarget?.frame === index && dragTarget.layerId === row.id) classes.push('drop-target');
              return (
                <span
                  key={index}
                  role="gridcell"
                  aria-selected={index === frame && row.id === layerId}
                  aria-label={`${row.name} frame ${index + 1}`}
                  class={classes.join(' ')}
                  onPointerDown={(event) => session.cellDown(event, row.id, index)}
                  onPointerEnter={(event) => session.cellEnter(event, row.id, index)}
                  onContextMenu={(event) => session.cellMenu(event, row.id, index)}
                />
              );
            })}
          </div>
        );
      })}
    </div>
  );
}

/** The cell menu at the pointer or the current cell, kept inside the window. */
export function SymbolFrameMenu(props: { session: SymbolWorkspaceSession; at: { x: number; y: number }; layer: Layer | undefined; layers: readonly Layer[]; frame: number; duration: number }) {
  const { session, at } = props;
  const items = frameMenu({ ...props, selection: session.workspace.selection.value, clipboard: session.workspace.clipboard !== null });
  return (
    <div
      class="symbol-frame-menu"
      role="menu"
      aria-label="Symbol frame commands"
      style={{ left: `${at.x}px`, top: `${at.y}px` }}
      ref={(element) => {
        // The menu stays inside the window: opened near its bottom or right edge, it moves up or left.
        if (!element) return;
        const box = element.getBoundingClientRect();
        if (box.bottom > innerHeight) element.style.top = `${Math.max(0, innerHeight - box.height)}px`;
        if (box.right > innerWidth) element.style.left = `${Math.max(0, innerWidth - box.width)}px`;
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          session.closeMenu();
        }
      }}
    >
      {items.map(({ label, edit, disabled }) => (
        <button key={label} type="button" role="menuitem" disabled={disabled} onClick={() => session.runMenu(edit)}>
          {label}
        </button>
      ))}
    </div>
  );
}

/** The symbol timeline editor over the draft as Timeline tools opened it. */
export function SymbolWorkspaceTimelineTools(props: { session: SymbolWorkspaceSession; mark: TimelineToolsMark; scriptFrame?: number; stageSimplify: StageSimplify | undefined }) {
  const { session, mark } = props;
  const { workspace } = session;
  const { symbols, assets, fps, host, readFolder, drawing } = session.props;
  return (
    <SymbolTimelineLoader
      definition={mark.draft}
      symbols={symbols}
      assets={assets}
      fps={fps}
      validate={(definition) => host.validate(definition)}
      apply={(definition, verify) => session.applyTimelineTools(mark, definition, verify)}
      cancel={session.closeTimelineTools}
      location={{ layerId: mark.layer, frame: Math.min(mark.frame, symbolDuration(mark.draft) - 1) }}
      context={session.props.session.context}
      stageSimplify={props.stageSimplify}
      initialScriptFrame={props.scriptFrame}
      hierarchyOwner={`${workspace.epoch.value}/${workspace.past.value.length}/${workspace.future.value.length}`}
      readSourceProject={() => session.readTimelineToolsSource(mark)}
      readFolder={readFolder}
      drawing={drawing}
    />
  );
}
