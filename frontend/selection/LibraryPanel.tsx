// The Library panel: the document's symbols, bitmaps and sounds in library
// folders, searched, filtered and sorted, with a multiple selection, inline
// rename, item properties, moving between folders, duplicating and deleting.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import type { Project, Shape } from '../document/records';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { stageBounds } from '../geometry/shapeBounds';
import { drawShape } from '../stage/renderShape';
import { deleteItems, moveItems, placeAudio, renameItem, setItemLink } from './libraryEdits';
import { TYPE_LABELS, USED_ITEMS_ERROR, type LibraryItem } from './libraryModel';
import { LibraryList } from './LibraryList';
import { FolderProperties, LibraryFolderBar, LibraryFooter, LibraryImport, LibraryToolbar, MoveItemsDialog, NewFolderRow, NewSymbolRow } from './LibraryPanelSections';
import { useLibraryPanel, type LibraryPanelHost } from './libraryPanelState';
import './libraryPanel.css';

export type { LibraryMenuItem, LibraryPanelHost } from './libraryPanelState';

export function LibraryPanel({ host }: { host: LibraryPanelHost }) {
  const panel = useLibraryPanel(host);
  const { store, blocked, project, view, state, used } = panel;
  const currentFolder = project.libraryFolders?.find((folder) => folder.id === view.folderId);
  const subfolders = view.search.trim() === '' ? (project.libraryFolders ?? []).filter((folder) => (folder.parentId ?? '') === view.folderId) : [];
  const propertiesItem = panel.items.find((item) => item.key === state.properties);
  return (
    <div class="library-panel" role="region" aria-label="Library" inert={blocked}>
      <LibraryToolbar panel={panel} />
      <LibraryFolderBar panel={panel} currentFolder={currentFolder} />
      {state.folderEdit && currentFolder && <FolderProperties panel={panel} folder={currentFolder} edit={state.folderEdit} />}
      <LibraryImport panel={panel} />
      <NewSymbolRow panel={panel} />
      <NewFolderRow panel={panel} />
      <LibraryList panel={panel} subfolders={subfolders} />
      <LibraryPreview items={panel.selectedItems} project={project} />
      {state.moving && <MoveItemsDialog panel={panel} moving={state.moving} />}
      {propertiesItem && (
        <ItemProperties
          key={propertiesItem.key}
          item={propertiesItem}
          used={used.has(propertiesItem.key)}
          folders={panel.folders}
          store={store}
          onClose={() => panel.update({ properties: undefined })}
          onDuplicate={() => panel.duplicate([propertiesItem.key])}
          replaceArtwork={host.replaceArtworkHeld !== null || blocked ? undefined : () => host.replaceArtwork(propertiesItem.id)}
          replaceArtworkHeld={host.replaceArtworkHeld ?? undefined}
          editAudioClips={host.editAudioClipsHeld !== null ? undefined : () => host.editAudioClips()}
          editAudioClipsHeld={host.editAudioClipsHeld ?? undefined}
          placeAudio={blocked ? undefined : () => placeAudio(store, propertiesItem.id)}
        />
      )}
      <LibraryFooter panel={panel} />
    </div>
  );
}

function LibraryPreview({ items, project }: { items: LibraryItem[]; project: EditorStore['state']['document']['value'] }) {
  if (items.length === 0) return <p class="library-preview">Select an item to preview</p>;
  if (items.length > 1) return <p class="library-preview">{`${items.length} items selected`}</p>;
  const [item] = items;
  const dataUrl = item.kind === 'bitmap' ? project.assets.find((asset) => asset.id === item.id)?.bitmap?.dataUrl : undefined;
  const symbol = item.kind === 'symbol' ? project.symbols?.find((candidate) => candidate.id === item.id) : undefined;
  return (
    <div class="library-preview">
      {dataUrl && <img src={dataUrl} alt={`Library preview ${item.name}`} />}
      {symbol && <SymbolThumbnail shapes={symbol.shapes} project={project} label={`Library preview ${item.name}`} />}
      <strong>{item.name}</strong> <span>{TYPE_LABELS[item.type]}</span>
    </div>
  );
}

function ItemProperties(props: {
  item: LibraryItem;
  used: boolean;
  folders: { id: string; path: string }[];
  store: EditorStore;
  onClose: () => void;
  onDuplicate: () => void;
  /** Absent while the selection cannot replace the symbol's artwork. */
  replaceArtwork?: () => void;
  /** Why the artwork cannot be replaced now. */
  replaceArtworkHeld?: string;
  /** Why the clips cannot be edited now. */
  editAudioClipsHeld?: string;
  /** A sound's actions, absent while the editor cannot run them. */
  editAudioClips?: () => void;
  placeAudio?: () => void;
}) {
  const { item, used, folders, store } = props;
  const [name, setName] = useState(item.name);
  const [link, setLink] = useState(item.link);
  const nameLabel = item.kind === 'symbol' ? 'Rename symbol' : item.kind === 'bitmap' ? 'Rename bitmap' : 'Rename library item';
  return (
    <div class="library-properties" role="group" aria-label={`${item.name} properties`}>
      <label class="field">
        <span>Name</span>
        <input
          maxLength={200}
          value={name}
          onInput={(event) => setName(event.currentTarget.value)}
          onChange={(event) => event.currentTarget.value !== item.name && renameItem(store, item.key, event.currentTarget.value, nameLabel)}
        />
      </label>
      <label class="field">
        <span>Link name</span>
        <input
          maxLength={200}
          placeholder={item.kind === 'bitmap' ? 'e.g. textures.Paper' : 'e.g. characters.Hero'}
          value={link}
          onInput={(event) => setLink(event.currentTarget.value)}
          onChange={(event) => event.currentTarget.value.trim() !== item.link && setItemLink(store, item.key, event.currentTarget.value)}
        />
      </label>
      <label class="field">
        <span>Folder</span>
        <select value={item.folderId} onChange={(event) => moveItems(store, [item.key], event.currentTarget.value, 'Move library item')}>
          <option value="">Library root</option>
          {folders.map((folder) => (
            <option key={folder.id} value={folder.id}>{folder.path}</option>
          ))}
        </select>
      </label>
      {item.kind === 'symbol' && (
        <>
          <button type="button" onClick={props.onDuplicate}>Duplicate symbol</button>
          <button type="button" disabled={props.replaceArtwork === undefined} title={props.replaceArtwork === undefined ? props.replaceArtworkHeld : undefined} onClick={() => props.replaceArtwork?.()}>Replace artwork from selection</button>
        </>
      )}
      {item.kind === 'audio' && (
        <>
          <button type="button" disabled={props.editAudioClips === undefined} title={props.editAudioClips === undefined ? props.editAudioClipsHeld : undefined} onClick={() => props.editAudioClips?.()}>
            Edit audio clips
          </button>
          <button type="button" disabled={props.placeAudio === undefined} onClick={() => props.placeAudio?.()}>
            Place audio on timeline
          </button>
        </>
      )}
      {item.kind !== 'audio' && (
        <button
          type="button"
          disabled={used}
          title={used ? USED_ITEMS_ERROR : undefined}
          onClick={() => deleteItems(store, [item.key], item.kind === 'symbol' ? 'Remove symbol' : 'Remove bitmap asset') && props.onClose()}
        >
          {item.kind === 'symbol' ? 'Remove symbol' : 'Remove bitmap'}
        </button>
      )}
      <button type="button" onClick={props.onClose}>Close properties</button>
    </div>
  );
}

const THUMBNAIL_SIDE = 96;

/** A symbol's artwork, with the instances it holds drawn as their own artwork, scaled into a square thumbnail. */
function SymbolThumbnail({ shapes: own, project, label }: { shapes: readonly Shape[]; project: Pick<Project, 'symbols' | 'assets'>; label: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState(0);
  const { assets } = project;
  const shapes = useMemo(() => expandSymbolArtwork(project, own, 0), [own, project.symbols]);
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context) return;
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, THUMBNAIL_SIDE, THUMBNAIL_SIDE);
    if (shapes.length === 0) return;
    const boxes = shapes.map(stageBounds);
    const left = Math.min(...boxes.map((box) => box.left));
    const top = Math.min(...boxes.map((box) => box.top));
    const width = Math.max(...boxes.map((box) => box.right)) - left;
    const height = Math.max(...boxes.map((box) => box.bottom)) - top;
    const scale = Math.min(THUMBNAIL_SIDE / Math.max(width, 1e-6), THUMBNAIL_SIDE / Math.max(height, 1e-6), 4);
    context.setTransform(scale, 0, 0, scale, (THUMBNAIL_SIDE - width * scale) / 2 - left * scale, (THUMBNAIL_SIDE - height * scale) / 2 - top * scale);
    for (const shape of shapes) drawShape(context, shape, assets, () => setDrawn((count) => count + 1));
  }, [shapes, assets, drawn]);
  return <canvas ref={canvas} class="library-thumbnail" width={THUMBNAIL_SIDE} height={THUMBNAIL_SIDE} role="img" aria-label={label} />;
}
