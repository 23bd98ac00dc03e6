import { describe, expect, it } from 'vitest';
import {
  activatePanel,
  chooseWindowPanel,
  panelOnScreen,
  addSavedWorkspace,
  computeWorkspaceSizes,
  defaultPanelLayout,
  loadSavedWorkspaces,
  parsePanelLayout,
  separatePanel,
  tabPanelWith,
  togglePanelFlag,
  visiblePanelGroups,
  workspaceLayout,
  type PanelLayout,
} from './panelLayout';

const layout = (extra: object) => JSON.stringify({ version: 1, sidebarVisible: true, hidden: [], collapsed: [], groups: [], ...extra });

describe('parsePanelLayout', () => {
  it.each([
    ['a group of one panel', layout({ groups: [{ id: 'g1', panels: ['pen'], active: 'pen' }] })],
    ['a duplicate hidden id', layout({ hidden: ['pen', 'pen'] })],
    ['an unknown panel id', layout({ hidden: ['palette'] })],
    ['a timeline size of 0', layout({ sizes: { timeline: 0 } })],
    ['a sizes array', layout({ sizes: [] })],
    ['an unknown size name', layout({ sizes: { stage: 100 } })],
    ['version 2', layout({ version: 2 })],
    ['a bad dock', layout({ sidebarDock: 'top' })],
    ['a group id without g', layout({ groups: [{ id: '1', panels: ['pen', 'brush'], active: 'pen' }] })],
    ['a repeated group id', layout({ groups: [{ id: 'g1', panels: ['pen', 'brush'], active: 'pen' }, { id: 'g1', panels: ['text', 'path'], active: 'text' }] })],
    ['a panel in two groups', layout({ groups: [{ id: 'g1', panels: ['pen', 'brush'], active: 'pen' }, { id: 'g2', panels: ['pen', 'path'], active: 'pen' }] })],
    ['an active panel outside its group', layout({ groups: [{ id: 'g1', panels: ['pen', 'brush'], active: 'text' }] })],
    ['broken JSON', '{'],
  ])('loads %s as the default layout', (_name, text) => {
    expect(parsePanelLayout(text)).toEqual(defaultPanelLayout());
  });

  it('names the sizes fault when strict', () => {
    expect(() => parsePanelLayout(layout({ sizes: { timeline: 0 } }), true)).toThrow('Invalid workspace sizes.');
  });

  it.each([
    ['["symbols"] does not hide library', ['symbols'], []],
    ['both older ids hide library', ['symbols', 'bitmaps'], ['library']],
    ['library itself stays', ['library', 'symbols'], ['library']],
  ])('hidden %s', (_name, hidden, expected) => {
    expect(parsePanelLayout(layout({ hidden })).hidden).toEqual(expected);
  });

  it('rewrites older ids in groups and drops groups left too small', () => {
    const parsed = parsePanelLayout(
      layout({
        groups: [
          { id: 'g1', panels: ['symbols', 'bitmaps', 'pen'], active: 'bitmaps' },
          { id: 'g2', panels: ['library', 'text'], active: 'library' },
        ],
      }),
    );
    expect(parsed.groups).toEqual([{ id: 'g1', panels: ['library', 'pen'], active: 'library' }]);
  });

  it('carries unknown keys and keeps sizes', () => {
    expect(parsePanelLayout(layout({ future: 3, sizes: { tools: 90 } }))).toMatchObject({ future: 3, sizes: { tools: 90 } });
  });
});

describe('panel operations', () => {
  const base = defaultPanelLayout();

  it('tabs pen with brush into g1 and separates it again', () => {
    const tabbed = tabPanelWith(base, 'pen', 'brush');
    expect(tabbed.groups).toEqual([{ id: 'g1', panels: ['brush', 'pen'], active: 'pen' }]);
    expect(separatePanel(tabbed, 'pen').groups).toEqual([]);
  });

  it('appends to an existing group, takes the smallest free id, and unhides', () => {
    let next: PanelLayout = { ...base, hidden: ['text', 'path'], collapsed: ['text'], sidebarVisible: false, groups: [{ id: 'g2', panels: ['pen', 'brush'], active: 'pen' }] };
    next = tabPanelWith(next, 'text', 'path');
    expect(next.groups.map((group) => group.id)).toEqual(['g2', 'g1']);
    expect(next).toMatchObject({ hidden: [], collapsed: [], sidebarVisible: true });
    next = tabPanelWith(next, 'color', 'brush');
    expect(next.groups[0]).toEqual({ id: 'g2', panels: ['pen', 'brush', 'color'], active: 'color' });
  });

  it('makes the first panel active when the active one leaves', () => {
    const grouped: PanelLayout = { ...base, groups: [{ id: 'g1', panels: ['pen', 'brush', 'text'], active: 'brush' }] };
    expect(separatePanel(grouped, 'brush').groups).toEqual([{ id: 'g1', panels: ['pen', 'text'], active: 'pen' }]);
  });

  it('toggles flags and activates a folded tab', () => {
    expect(togglePanelFlag(togglePanelFlag(base, 'pen', 'hidden'), 'pen', 'hidden').hidden).toEqual([]);
    const grouped: PanelLayout = { ...base, collapsed: ['brush'], groups: [{ id: 'g1', panels: ['pen', 'brush'], active: 'pen' }] };
    expect(activatePanel(grouped, 'brush')).toMatchObject({ collapsed: [], groups: [{ active: 'brush' }] });
  });

  it('orders groups by table position and gives lone panels their own group', () => {
    const grouped: PanelLayout = { ...base, hidden: ['text'], groups: [{ id: 'g1', panels: ['library', 'brush'], active: 'library' }] };
    expect(visiblePanelGroups(grouped, ['color', 'library', 'text', 'effects'])).toEqual([
      { id: 'single-effects', panels: ['effects'], active: 'effects', order: 4 },
      { id: 'single-color', panels: ['color'], active: 'color', order: 48 },
      { id: 'g1', panels: ['library'], active: 'library', order: 64 },
    ]);
  });
});

describe('computeWorkspaceSizes', () => {
  it.each([
    ['defaults on a wide area', undefined, 1440, 800, true, { tools: 84, inspector: 262, timeline: 267, inspectorMin: 220, timelineRows: 6, timelineContentHeight: 193 }],
    ['a 600 px window is narrow', undefined, 600, 800, true, { inspectorMin: 200, tools: 84, inspector: 246 }],
    ['a 300 px high window fixes the timeline at 130 and one row', undefined, 1440, 300, true, { timeline: 130, timelineMax: 130, timelineRows: 1 }],
    ['stored sizes are clamped', { tools: 500, inspector: 10, timeline: 5000 }, 1440, 800, true, { tools: 240, inspector: 220, timeline: 560 }],
    ['without the sidebar the tools may grow further', { tools: 240 }, 700, 800, false, { tools: 240 }],
    ['with the sidebar the tools leave it room', { tools: 240 }, 700, 800, true, { tools: 160, toolsMax: 160, inspector: 220 }],
  ])('%s', (_name, stored, width, height, sidebar, expected) => {
    expect(computeWorkspaceSizes(stored, width, height, sidebar)).toMatchObject(expected);
  });

  it('refuses non-finite input', () => {
    expect(() => computeWorkspaceSizes(undefined, Number.NaN, 800, true)).toThrow('Invalid workspace dimensions.');
  });
});

describe('saved workspaces', () => {
  const current = defaultPanelLayout();
  it.each([
    ['an empty name', '   ', 'Enter a workspace name of 1–80 printable characters.'],
    ['a name over 80 characters', 'x'.repeat(81), 'Enter a workspace name of 1–80 printable characters.'],
    ['a control character', 'a\u0085b', 'Enter a workspace name of 1–80 printable characters.'],
    ['a built-in name', ' animation ', 'Choose a name different from the built-in workspaces.'],
    ['a saved name in another case', 'work', 'That workspace is already saved. Select it to replace its layout.'],
  ])('refuses %s', (_name, name, message) => {
    expect(() => addSavedWorkspace([{ name: 'Work', layout: current }], name, current)).toThrow(message);
  });

  it('appends a trimmed name and a validated copy', () => {
    expect(addSavedWorkspace([], '  Inking ', workspaceLayout('Animation'))).toEqual([{ name: 'Inking', layout: workspaceLayout('Animation') }]);
  });

  it('loads only the entries that pass', () => {
    const stored = JSON.stringify([
      { name: 'One', layout: current },
      { name: 'one', layout: current },
      { name: 'Bad', layout: { version: 2 } },
      { layout: current },
      'text',
      { name: 'Two', layout: workspaceLayout('Animation') },
    ]);
    expect(loadSavedWorkspaces({ getItem: () => stored }).map((entry) => entry.name)).toEqual(['One', 'Two']);
    expect(loadSavedWorkspaces({ getItem: () => '{"name":"x"}' })).toEqual([]);
  });
});

describe('the Window menu\u2019s panel entries', () => {
  const layout = (extra: Partial<PanelLayout>): PanelLayout => ({ ...defaultPanelLayout(), ...extra });
  it.each([
    { what: 'a shown panel', before: layout({}), onScreen: true, after: { hidden: ['transform'], sidebarVisible: true } },
    { what: 'a hidden panel', before: layout({ hidden: ['transform'] }), onScreen: false, after: { hidden: [], sidebarVisible: true } },
    { what: 'a panel in a hidden sidebar', before: layout({ sidebarVisible: false }), onScreen: false, after: { hidden: [], sidebarVisible: true } },
    { what: 'a panel in a collapsed sidebar', before: layout({ sidebarCollapsed: true }), onScreen: false, after: { hidden: [], sidebarCollapsed: false } },
    {
      what: 'a panel behind another tab',
      before: layout({ groups: [{ id: 'g', panels: ['align', 'transform'], active: 'align' }] }),
      onScreen: false,
      after: { hidden: [], groups: [{ id: 'g', panels: ['align', 'transform'], active: 'transform' }] },
    },
  ])('$what: checked when on screen, and choosing it flips that', ({ before, onScreen, after }) => {
    expect(panelOnScreen(before, 'transform')).toBe(onScreen);
    const next = chooseWindowPanel(before, 'transform');
    expect(next).toMatchObject(after);
    expect(panelOnScreen(next, 'transform')).toBe(!onScreen);
  });
});
