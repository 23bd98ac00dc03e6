// The arrangement of the properties sidebar and the sizes of the editor's
// columns: one `PanelLayout` record, its validation, the operations on it,
// the built-in and saved workspaces, and the size rules of the dividers.

export const propertyPanels = [
  { id: 'symbol-instance', label: 'Symbol instance' },
  { id: 'effects', label: 'Effects' },
  { id: 'keyframe', label: 'Keyframe' },
  { id: 'frames', label: 'Frame range' },
  { id: 'live', label: 'Tween controls' },
  { id: 'transform', label: 'Transform' },
  { id: 'group', label: 'Group selection' },
  { id: 'hierarchy', label: 'Group hierarchy' },
  { id: 'opacity', label: 'Opacity channel' },
  { id: 'junction', label: 'Shared motion endpoint' },
  { id: 'eyedropper', label: 'Eyedropper' },
  { id: 'brush', label: 'Brush' },
  { id: 'anchors', label: 'Anchors' },
  { id: 'lasso', label: 'Lasso' },
  { id: 'pen', label: 'Bézier pen' },
  { id: 'bucket', label: 'Paint bucket' },
  { id: 'eraser', label: 'Eraser' },
  { id: 'rounded', label: 'Rounded rectangle' },
  { id: 'star', label: 'Polystar' },
  { id: 'pencil', label: 'Pencil' },
  { id: 'align', label: 'Align and distribute' },
  { id: 'position', label: 'Position and size' },
  { id: 'paint', label: 'Fill and stroke' },
  { id: 'color', label: 'Color' },
  { id: 'pressure', label: 'Pressure profile' },
  { id: 'text', label: 'Static text' },
  { id: 'bitmap', label: 'Bitmap paint' },
  { id: 'path', label: 'Editable path' },
  { id: 'document', label: 'Document settings' },
  { id: 'layer', label: 'Layer' },
  { id: 'defaults', label: 'Drawing defaults' },
  { id: 'library', label: 'Library' },
  { id: 'multiFrame', label: 'Multi-frame editing' },
  { id: 'motion', label: 'Motion' },
] as const;

export type PanelId = (typeof propertyPanels)[number]['id'];

const panelPosition = new Map<string, number>(propertyPanels.map((panel, index) => [panel.id, index + 1]));
const olderLibraryIds = new Set(['symbols', 'bitmaps']);

export function isPanelId(value: unknown): value is PanelId {
  return typeof value === 'string' && panelPosition.has(value);
}

export function panelLabel(id: PanelId): string {
  return propertyPanels[panelPosition.get(id)! - 1].label;
}

export interface PanelGroup {
  id: string;
  panels: PanelId[];
  active: PanelId;
}

export type WorkspaceSizeName = 'tools' | 'inspector' | 'timeline';
export type WorkspaceSizes = Partial<Record<WorkspaceSizeName, number>>;

export interface PanelLayout {
  version: 1;
  sidebarVisible: boolean;
  sidebarCollapsed?: boolean;
  sidebarDock?: 'left' | 'right';
  hidden: PanelId[];
  collapsed: PanelId[];
  groups: PanelGroup[];
  sizes?: WorkspaceSizes;
  /** Keys of a stored layout that this build does not know travel along. */
  [other: string]: unknown;
}

export interface SavedWorkspace {
  name: string;
  layout: PanelLayout;
}

export const panelLayoutKey = 'tavrin-panel-layout-v1';
export const workspacesKey = 'tavrin-workspaces-v1';
export const defaultWorkspaceSizes: Readonly<Record<WorkspaceSizeName, number>> = Object.freeze({ tools: 84, inspector: 262, timeline: 267 });

export function defaultPanelLayout(): PanelLayout {
  return { version: 1, sidebarVisible: true, hidden: [], collapsed: [], groups: [] };
}

const invalid = (): never => {
  throw new Error('Invalid workspace layout.');
};

function checkIdList(value: unknown): string[] {
  if (!Array.isArray(value)) invalid();
  const list = value as unknown[];
  if (list.some((id) => !isPanelId(id) && !(typeof id === 'string' && olderLibraryIds.has(id)))) invalid();
  if (new Set(list).size !== list.length) invalid();
  return list as string[];
}

function mapOlderId(id: string): PanelId {
  return olderLibraryIds.has(id) ? 'library' : (id as PanelId);
}

// `library` survives in `hidden` or `collapsed` only when the list named it or both older ids.
function mapFlagList(list: string[]): PanelId[] {
  const keepsLibrary = list.includes('library') || (list.includes('symbols') && list.includes('bitmaps'));
  const result: PanelId[] = [];
  for (const id of list) {
    const mapped = mapOlderId(id);
    if (mapped === 'library' && !keepsLibrary) continue;
    if (!result.includes(mapped)) result.push(mapped);
  }
  return result;
}

function checkSizes(value: unknown): WorkspaceSizes {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('Invalid workspace sizes.');
  const sizes: WorkspaceSizes = {};
  for (const [name, size] of Object.entries(value)) {
    if ((name !== 'tools' && name !== 'inspector' && name !== 'timeline') || typeof size !== 'number' || !Number.isFinite(size) || size < 1 || size > 10_000) {
      throw new Error('Invalid workspace sizes.');
    }
    sizes[name] = size;
  }
  return sizes;
}

function validateLayout(value: unknown): PanelLayout {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) invalid();
  const record = value as Record<string, unknown>;
  const sizes = Object.hasOwn(record, 'sizes') ? checkSizes(record.sizes) : undefined;
  if (record.version !== 1 || typeof record.sidebarVisible !== 'boolean') invalid();
  if (record.sidebarCollapsed !== undefined && typeof record.sidebarCollapsed !== 'boolean') invalid();
  if (record.sidebarDock !== undefined && record.sidebarDock !== 'left' && record.sidebarDock !== 'right') invalid();
  const hidden = checkIdList(record.hidden);
  const collapsed = checkIdList(record.collapsed);
  if (!Array.isArray(record.groups)) invalid();
  const groupIds = new Set<string>();
  const grouped = new Set<string>();
  const groups: PanelGroup[] = [];
  for (const group of record.groups as unknown[]) {
    if (typeof group !== 'object' || group === null) invalid();
    const { id, panels, active } = group as Record<string, unknown>;
    if (typeof id !== 'string' || !/^g\d+$/.test(id) || groupIds.has(id)) invalid();
    groupIds.add(id as string);
    const list = checkIdList(panels);
    if (list.length < 2 || typeof active !== 'string' || !list.includes(active)) invalid();
    if (list.some((panel) => grouped.has(panel))) invalid();
    list.forEach((panel) => grouped.add(panel));
    // Older ids become `library`; duplicates and panels placed earlier go.
    const mapped: PanelId[] = [];
    for (const panel of list.map(mapOlderId)) {
      if (!mapped.includes(panel) && !groups.some((earlier) => earlier.panels.includes(panel))) mapped.push(panel);
    }
    if (mapped.length < 2) continue;
    const mappedActive = mapOlderId(active as string);
    groups.push({ id: id as string, panels: mapped, active: mapped.includes(mappedActive) ? mappedActive : mapped[0] });
  }
  const layout: PanelLayout = { ...record, version: 1, sidebarVisible: record.sidebarVisible as boolean, hidden: mapFlagList(hidden), collapsed: mapFlagList(collapsed), groups };
  if (sizes) layout.sizes = sizes;
  else delete layout.sizes;
  return layout;
}

/** The validated layout in text; on a fault the default layout, or the error when strict. */
export function parsePanelLayout(text: string, strict = false): PanelLayout {
  try {
    return validateLayout(JSON.parse(text));
  } catch (error) {
    if (strict) throw error;
    return defaultPanelLayout();
  }
}

/** A strictly validated copy of a layout value. */
export function validatePanelLayout(layout: unknown): PanelLayout {
  return parsePanelLayout(JSON.stringify(layout), true);
}

export function loadPanelLayout(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): PanelLayout {
  try {
    const text = storage?.getItem(panelLayoutKey);
    return text == null ? defaultPanelLayout() : parsePanelLayout(text);
  } catch {
    return defaultPanelLayout();
  }
}

export function storePanelLayout(layout: PanelLayout, storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(panelLayoutKey, JSON.stringify(layout));
  } catch {
    // The layout still applies in this session.
  }
}

export function togglePanelFlag(layout: PanelLayout, panel: PanelId, list: 'hidden' | 'collapsed'): PanelLayout {
  const current = layout[list];
  return { ...layout, [list]: current.includes(panel) ? current.filter((id) => id !== panel) : [...current, panel] };
}

export function separatePanel(layout: PanelLayout, panel: PanelId): PanelLayout {
  const groups: PanelGroup[] = [];
  for (const group of layout.groups) {
    if (!group.panels.includes(panel)) {
      groups.push(group);
      continue;
    }
    const panels = group.panels.filter((id) => id !== panel);
    if (panels.length >= 2) groups.push({ ...group, panels, active: group.active === panel ? panels[0] : group.active });
  }
  return { ...layout, groups };
}

export function tabPanelWith(layout: PanelLayout, panel: PanelId, target: PanelId): PanelLayout {
  if (panel === target) return layout;
  const separated = separatePanel(layout, panel);
  const targetGroup = separated.groups.find((group) => group.panels.includes(target));
  let groups: PanelGroup[];
  if (targetGroup) {
    groups = separated.groups.map((group) => (group === targetGroup ? { ...group, panels: [...group.panels, panel], active: panel } : group));
  } else {
    const used = new Set(separated.groups.map((group) => group.id));
    let number = 1;
    while (used.has(`g${number}`)) number += 1;
    groups = [...separated.groups, { id: `g${number}`, panels: [target, panel], active: panel }];
  }
  return {
    ...separated,
    groups,
    sidebarVisible: true,
    hidden: separated.hidden.filter((id) => id !== panel && id !== target),
    collapsed: separated.collapsed.filter((id) => id !== panel),
  };
}

export function activatePanel(layout: PanelLayout, panel: PanelId): PanelLayout {
  return {
    ...layout,
    collapsed: layout.collapsed.filter((id) => id !== panel),
    groups: layout.groups.map((group) => (group.panels.includes(panel) ? { ...group, active: panel } : group)),
  };
}

export interface VisiblePanelGroup {
  id: string;
  panels: PanelId[];
  /** The panel whose body shows. */
  active: PanelId;
  /** Order of the group's header; its bodies take order + 1. */
  order: number;
}

/** The groups the sidebar shows for the panels present now, in table order. */
export function visiblePanelGroups(layout: PanelLayout, present: readonly PanelId[]): VisiblePanelGroup[] {
  const shown = new Set(present.filter((id) => !layout.hidden.includes(id)));
  const result: Omit<VisiblePanelGroup, 'order'>[] = [];
  const placed = new Set<PanelId>();
  for (const group of layout.groups) {
    const panels = group.panels.filter((id) => shown.has(id));
    if (panels.length === 0) continue;
    panels.forEach((id) => placed.add(id));
    result.push({ id: group.id, panels, active: panels.includes(group.active) ? group.active : panels[0] });
  }
  for (const id of shown) if (!placed.has(id)) result.push({ id: `single-${id}`, panels: [id], active: id });
  return result
    .map((group) => ({ ...group, order: 2 * Math.min(...group.panels.map((id) => panelPosition.get(id)!)) }))
    .sort((a, b) => a.order - b.order);
}

export const noPanelsVisible = 'No panels visible for this selection. Use Window to show panels or reset the layout.';

export interface ComputedWorkspaceSizes {
  tools: number;
  inspector: number;
  timeline: number;
  toolsMax: number;
  inspectorMin: number;
  inspectorMax: number;
  timelineMax: number;
  timelineContentHeight: number;
  timelineRows: number;
}

/**
 * The sizes of the tools column, the sidebar and the timeline for an editor
 * area of width × height. When the sidebar is collapsed to its rail the
 * width is already reduced by the rail and the sidebar takes no width.
 */
export function computeWorkspaceSizes(stored: WorkspaceSizes | undefined, width: number, height: number, sidebarTakesWidth: boolean): ComputedWorkspaceSizes {
  const sizes = { ...defaultWorkspaceSizes, ...stored };
  if (![width, height, sizes.tools, sizes.inspector, sizes.timeline].every(Number.isFinite)) throw new Error('Invalid workspace dimensions.');
  const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
  const narrow = width < 640;
  const stageMin = narrow ? Math.floor(0.45 * width) : 320;
  const inspectorMin = narrow ? Math.min(220, Math.floor(width / 3)) : 220;
  const toolsLimit = Math.max(64, Math.min(240, width - (sidebarTakesWidth ? inspectorMin : 0) - stageMin));
  const tools = clamp(sizes.tools, 64, toolsLimit);
  const inspectorMax = Math.max(inspectorMin, Math.min(640, width - tools - stageMin));
  const inspector = clamp(sizes.inspector, inspectorMin, inspectorMax);
  const timelineMax = Math.max(130, height - 240);
  const timeline = clamp(sizes.timeline, 130, timelineMax);
  return {
    tools,
    inspector,
    timeline,
    toolsMax: Math.max(64, Math.min(toolsLimit, width - (sidebarTakesWidth ? inspector : 0) - stageMin)),
    inspectorMin,
    inspectorMax,
    timelineMax,
    timelineContentHeight: timeline - 74,
    timelineRows: Math.max(1, Math.floor((timeline - 99) / 28)),
  };
}

// Workspaces --------------------------------------------------------------

export const builtInWorkspaceNames = ['Standard', 'Animation'] as const;
export type BuiltInWorkspaceName = (typeof builtInWorkspaceNames)[number];

export function workspaceLayout(name: BuiltInWorkspaceName): PanelLayout {
  if (name === 'Standard') return defaultPanelLayout();
  return { ...defaultPanelLayout(), groups: [{ id: 'g1', panels: ['layer', 'frames'], active: 'frames' }], sizes: { tools: 72, inspector: 280, timeline: 340 } };
}

export const workspaceMessages = {
  badName: 'Enter a workspace name of 1–80 printable characters.',
  builtIn: 'Choose a name different from the built-in workspaces.',
  taken: 'That workspace is already saved. Select it to replace its layout.',
} as const;

/** The list with a new workspace appended, or the reason it is refused. */
export function addSavedWorkspace(list: readonly SavedWorkspace[], name: string, layout: PanelLayout): SavedWorkspace[] {
  const trimmed = name.trim();
  if (trimmed === '' || [...trimmed].length > 80 || /[\u0000-\u001f\u007f-\u009f]/.test(trimmed)) throw new Error(workspaceMessages.badName);
  const folded = trimmed.toLowerCase();
  if (builtInWorkspaceNames.some((builtIn) => builtIn.toLowerCase() === folded)) throw new Error(workspaceMessages.builtIn);
  if (list.some((saved) => saved.name.toLowerCase() === folded)) throw new Error(workspaceMessages.taken);
  return [...list, { name: trimmed, layout: validatePanelLayout(layout) }];
}

/** The stored workspaces; entries that fail are skipped without a message. */
export function loadSavedWorkspaces(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): SavedWorkspace[] {
  let stored: unknown;
  try {
    stored = JSON.parse(storage?.getItem(workspacesKey) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  let list: SavedWorkspace[] = [];
  for (const entry of stored) {
    if (typeof entry !== 'object' || entry === null || typeof (entry as SavedWorkspace).name !== 'string') continue;
    try {
      list = addSavedWorkspace(list, (entry as SavedWorkspace).name, (entry as SavedWorkspace).layout);
    } catch {
      // A damaged entry is left out.
    }
  }
  return list;
}

/** Writes the list; the storage's own error is passed on. */
export function storeSavedWorkspaces(list: readonly SavedWorkspace[], storage: Pick<Storage, 'setItem'> = globalThis.localStorage): void {
  storage.setItem(workspacesKey, JSON.stringify(list));
}

/** Whether the layout puts the panel on screen: the sidebar shown and expanded, the panel not hidden and the front tab of its group. */
export function panelOnScreen(layout: PanelLayout, panel: PanelId): boolean {
  if (!layout.sidebarVisible || layout.sidebarCollapsed || layout.hidden.includes(panel)) return false;
  const group = layout.groups.find((candidate) => candidate.panels.includes(panel));
  return !group || group.active === panel;
}

/**
 * The Window menu's panel entry: a panel on screen is hidden; any other is
 * shown, with the sidebar visible and expanded and the panel in front of
 * its group and unfolded.
 */
export function chooseWindowPanel(layout: PanelLayout, panel: PanelId): PanelLayout {
  if (panelOnScreen(layout, panel)) return { ...layout, hidden: [...layout.hidden, panel] };
  const shown = activatePanel({ ...layout, hidden: layout.hidden.filter((id) => id !== panel) }, panel);
  return { ...shown, sidebarVisible: true, sidebarCollapsed: false };
}
