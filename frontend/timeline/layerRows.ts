// How a timeline row presents itself: its classes, label and context, the
// layer icon, the name with its folder path, the indent of folder rows and
// the texts of the outline, visibility and lock toggles.
import type { Layer, Project } from '../document/records';
import { tweenKind } from '../motion/timelineTweens';
import type { TimelineRow } from './folders';
import { folderPathText } from './folders';
import { DEFAULT_OUTLINE_COLOR } from './layerProperties';
import { maskHolding, maskOf } from './layerRoles';

export interface RowView {
  className: string;
  label: string;
  /** The row's `data-context`: "layer" or "folder". */
  context: 'layer' | 'folder';
  contextId: string;
  /** Left indent in pixels: 10 per nesting level below the first. */
  indent: number;
  icon?: string;
  name: string;
  /** The tween badge of a layer with tweens. */
  badge?: { text: 'S' | 'M' | 'M/S'; title: string };
  toggles?: {
    outline: { label: string; title: string; color: string };
    visibility: { label: string };
    lock: { label: string };
  };
  /** The folder row's collapse toggle: its label, its title ("Collapse folder rows" or "Expand folder rows") and its text. */
  collapse?: { label: string; title: string; text: string };
}

export function rowView(project: Project, row: TimelineRow, currentLayerId: string, collapsed: ReadonlySet<string>): RowView {
  if (row.folderRowId !== undefined) {
    const open = !collapsed.has(row.folderRowId);
    return {
      className: 'layer-row',
      label: `Folder row ${row.name}`,
      context: 'folder',
      contextId: row.folderRowId,
      indent: 10 * row.depth,
      name: row.name,
      collapse: { label: `Toggle folder ${row.name}`, title: open ? 'Collapse folder rows' : 'Expand folder rows', text: open ? '▾' : '▸' },
    };
  }
  const layer = project.layers.find((candidate) => candidate.id === row.layerId);
  const mask = maskOf(project, row.id);
  const masked = maskHolding(project, row.id);
  const classes = ['layer-row'];
  if (mask) classes.push('mask-layer');
  if (masked) classes.push('masked-layer');
  if (row.id === currentLayerId) classes.push('current');
  const icon = mask ? '◩' : masked ? '↳' : layer?.guideLayer === true ? '⌁' : '▱';
  const path = layer?.folderId !== undefined ? folderPathText(project.folders ?? [], layer.folderId) : '';
  return {
    className: classes.join(' '),
    label: `Layer row ${row.name}`,
    context: 'layer',
    contextId: row.id,
    indent: 0,
    icon,
    name: path === '' ? row.name : `${path} / ${row.name}`,
    badge: layer ? tweenBadge(layer) : undefined,
    toggles: {
      outline: {
        label: `Toggle outline ${row.name}`,
        title: layer?.outline === true ? 'Show layer artwork' : 'Show layer outlines',
        color: layer?.outlineColor ?? DEFAULT_OUTLINE_COLOR,
      },
      visibility: { label: `Toggle visibility ${row.name}` },
      lock: { label: `Toggle lock ${row.name}` },
    },
  };
}

/**
 * "S" (shape tweens), "M" (motion tweens) or "M/S" (both) for a layer with
 * tweens; an open motion tween on a key with shapes counts as a motion tween.
 */
export function tweenBadge(layer: Layer): RowView['badge'] {
  const kinds = new Set([...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].map((span) => tweenKind(span)));
  if (layer.keys.some((key) => key.openMotionTween !== undefined && key.shapes.length > 0)) kinds.add('motion');
  if (kinds.size === 2) return { text: 'M/S', title: 'Motion / Shape tweens' };
  if (kinds.has('shape')) return { text: 'S', title: 'Shape tween' };
  if (kinds.has('motion')) return { text: 'M', title: 'Motion tween' };
  return undefined;
}
