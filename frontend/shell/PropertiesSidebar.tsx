// The properties sidebar: the panels registered by the editor's parts,
// grouped, folded and hidden as the panel layout says, and the dividers
// that resize the tools column, the sidebar and the timeline.
import { signal, type Signal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  activatePanel,
  noPanelsVisible,
  panelLabel,
  propertyPanels,
  separatePanel,
  tabPanelWith,
  togglePanelFlag,
  visiblePanelGroups,
  type PanelId,
  type WorkspaceSizeName,
} from './panelLayout';
import { heldReasonLine } from './commandReasons';
import { nextUpdateTick } from './dialogs';
import type { ShellState } from './shellState';

export interface RegisteredPanel {
  heading: string;
  /** Why the panel is held inert right now, or null while it takes input. */
  blocked: string | null;
  render: () => ComponentChildren;
}

/** The panels present right now; a panel registered again under its id replaces the earlier one. */
export const registeredPanels: Signal<ReadonlyMap<PanelId, RegisteredPanel>> = signal(new Map());

/** Registers a property panel while the calling component exists. */
export function usePropertyPanel(id: PanelId, panel: RegisteredPanel): void {
  const latest = useRef(panel);
  latest.current = panel;
  useEffect(() => {
    const entry: RegisteredPanel = { get heading() { return latest.current.heading; }, get blocked() { return latest.current.blocked; }, render: () => latest.current.render() };
    registeredPanels.value = new Map(registeredPanels.value).set(id, entry);
    return () => {
      if (registeredPanels.value.get(id) !== entry) return;
      const next = new Map(registeredPanels.value);
      next.delete(id);
      registeredPanels.value = next;
    };
  }, [id]);
  // The sidebar reads the entry when it renders: a change of the held
  // reason or heading is published again, or a panel blocked during a stage
  // press would stay inert after the press ended.
  const published = useRef({ blocked: panel.blocked, heading: panel.heading });
  useEffect(() => {
    if (published.current.blocked === panel.blocked && published.current.heading === panel.heading) return;
    published.current = { blocked: panel.blocked, heading: panel.heading };
    const entry = registeredPanels.value.get(id);
    if (entry) registeredPanels.value = new Map(registeredPanels.value).set(id, entry);
  }, [id, panel.blocked, panel.heading]);
}

function PanelOptions({ shell, panel, grouped, onDone }: { shell: ShellState; panel: PanelId; grouped: boolean; onDone: (focusTab: boolean) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLElement>('select, button:enabled')?.focus();
    const onPointer = (event: PointerEvent) => {
      if (!ref.current?.parentElement?.contains(event.target as Node)) onDone(false);
    };
    window.addEventListener('pointerdown', onPointer, true);
    return () => window.removeEventListener('pointerdown', onPointer, true);
  }, []);
  const label = panelLabel(panel);
  return (
    <div
      ref={ref}
      class="panel-options"
      role="group"
      aria-label={`${label} panel options`}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onDone(false);
        }
      }}
    >
      <label class="field">
        <span>Tab with</span>
        <select
          value=""
          onChange={(event) => {
            shell.layout.value = tabPanelWith(shell.layout.value, panel, event.currentTarget.value as PanelId);
            onDone(true);
          }}
        >
          <option value="" disabled>Choose panel…</option>
          {propertyPanels
            .filter((other) => other.id !== panel)
            .map((other) => (
              <option key={other.id} value={other.id}>{other.label}</option>
            ))}
        </select>
      </label>
      <button
        type="button"
        disabled={!grouped}
        onClick={() => {
          shell.layout.value = separatePanel(shell.layout.value, panel);
          onDone(true);
        }}
      >
        Separate panel
      </button>
      <button
        type="button"
        onClick={() => {
          shell.layout.value = togglePanelFlag(shell.layout.value, panel, 'hidden');
          onDone(false);
        }}
      >
        Hide panel
      </button>
    </div>
  );
}

function GroupHeader({ shell, panels, active }: { shell: ShellState; panels: PanelId[]; active: PanelId }) {
  const [optionsOpen, setOptionsOpen] = useState(false);
  const folded = shell.layout.value.collapsed.includes(active);
  const label = panelLabel(active);
  const optionsButton = useRef<HTMLButtonElement>(null);
  const choose = (panel: PanelId) => {
    shell.layout.value = activatePanel(shell.layout.value, panel);
    void nextUpdateTick().then(() => document.getElementById(`dock-tab-${panel}`)?.focus());
  };
  return (
    <div class="panel-group-header">
      {panels.length > 1 && (
        <div
          role="tablist"
          aria-label="Property panels"
          onKeyDown={(event) => {
            const at = panels.indexOf(active);
            const next = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: panels.length - 1 }[event.key];
            if (next === undefined) return;
            event.preventDefault();
            choose(panels[(next + panels.length) % panels.length]);
          }}
        >
          {panels.map((panel) => (
            <button
              key={panel}
              type="button"
              role="tab"
              id={`dock-tab-${panel}`}
              aria-selected={panel === active ? 'true' : 'false'}
              aria-controls={`dock-body-${panel}`}
              tabIndex={panel === active ? 0 : -1}
              onClick={() => choose(panel)}
            >
              {panelLabel(panel)}
            </button>
          ))}
        </div>
      )}
      <button
        type="button"
        class="panel-title"
        aria-label={`Collapse ${label} panel`}
        aria-expanded={folded ? 'false' : 'true'}
        onClick={() => (shell.layout.value = togglePanelFlag(shell.layout.value, active, 'collapsed'))}
      >
        <span aria-hidden="true">{folded ? '▸' : '▾'}</span> {panels.length === 1 && label.toUpperCase()}
      </button>
      <button ref={optionsButton} type="button" class="panel-options-button" aria-label={`Panel options ${label}`} aria-expanded={optionsOpen ? 'true' : 'false'} onClick={() => setOptionsOpen(!optionsOpen)}>
        ⋯
      </button>
      {optionsOpen && (
        <PanelOptions
          shell={shell}
          panel={active}
          grouped={panels.length > 1 || shell.layout.value.groups.some((group) => group.panels.includes(active))}
          onDone={(focusTab) => {
            setOptionsOpen(false);
            void nextUpdateTick().then(() => {
              const tab = focusTab ? document.querySelector<HTMLElement>(`#dock-tab-${active}[aria-selected="true"], .panel-group-header [role="tab"][aria-selected="true"]`) : null;
              (tab ?? optionsButton.current)?.focus();
            });
          }}
        />
      )}
    </div>
  );
}

export function PropertiesSidebar({ shell, blocked }: { shell: ShellState; blocked: boolean }) {
  const layout = shell.layout.value;
  const panels = registeredPanels.value;
  const groups = visiblePanelGroups(layout, [...panels.keys()]);
  const collapsed = layout.sidebarCollapsed === true;
  const left = layout.sidebarDock === 'left';
  const arrow = collapsed === left ? '»' : '«';
  return (
    <aside
      id="properties-sidebar"
      class={collapsed ? 'properties-sidebar collapsed' : 'properties-sidebar'}
      aria-label="Properties"
      hidden={!layout.sidebarVisible}
      inert={!layout.sidebarVisible || blocked}
    >
      <button
        type="button"
        class="inspector-toggle"
        aria-controls="properties-sidebar-body"
        aria-label={collapsed ? 'Expand Properties sidebar' : 'Collapse Properties sidebar'}
        onClick={() => (shell.layout.value = { ...shell.layout.value, sidebarCollapsed: !collapsed })}
      >
        {arrow}
      </button>
      <div id="properties-sidebar-body" hidden={collapsed}>
        {groups.length === 0 && <p class="hint">{noPanelsVisible}</p>}
        {groups.map((group) => {
          const panel = panels.get(group.active)!;
          const folded = layout.collapsed.includes(group.active);
          const tabbed = group.panels.length > 1;
          return (
            <section key={group.id} class="panel-group" style={{ order: group.order }}>
              <GroupHeader shell={shell} panels={group.panels} active={group.active} />
              {!folded && (
                <div
                  id={`dock-body-${group.active}`}
                  class="panel-body"
                  role={tabbed ? 'tabpanel' : 'region'}
                  aria-labelledby={tabbed ? `dock-tab-${group.active}` : undefined}
                  aria-label={tabbed ? undefined : panelLabel(group.active)}
                  title={panel.blocked ?? undefined}
                >
                  {heldReasonLine(panel.blocked) !== null && (
                    <p class="hint panel-held-reason" role="note">
                      {panel.blocked}
                    </p>
                  )}
                  <div class="panel-held-content" inert={panel.blocked !== null}>
                    {panel.render()}
                  </div>
                </div>
              )}
            </section>
          );
        })}
      </div>
    </aside>
  );
}

export interface DividerProps {
  shell: ShellState;
  name: WorkspaceSizeName;
  label: string;
  controls: string;
  orientation: 'vertical' | 'horizontal';
  reversed: boolean;
  min: number;
  max: number;
  value: number;
  fallback: number;
  allowed: boolean;
  onPreview: (value: number | null) => void;
}

/** A focusable separator that resizes one column or the timeline. */
export function Divider({ shell, name, label, controls, orientation, reversed, min, max, value, fallback, allowed, onPreview }: DividerProps) {
  const drag = useRef<{ pointer: number; start: number; startValue: number; current: number } | null>(null);
  const clamp = (next: number) => Math.round(Math.min(max, Math.max(min, next)));
  const commit = (next: number) => {
    const rounded = clamp(next);
    const sizes = shell.layout.value.sizes ?? {};
    if (sizes[name] === rounded) return;
    shell.layout.value = { ...shell.layout.value, sizes: { ...sizes, [name]: rounded } };
  };
  const cancel = () => {
    if (!drag.current) return;
    drag.current = null;
    shell.dividerDrag.value = false;
    onPreview(null);
  };
  useEffect(() => cancel, [min, max, shell.layout.value]);
  const axis = (event: PointerEvent) => (orientation === 'vertical' ? event.clientX : event.clientY);
  return (
    <div
      class={`divider divider-${name}`}
      role="separator"
      tabIndex={0}
      aria-label={label}
      aria-controls={controls}
      aria-orientation={orientation}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-valuetext={`${value} pixels`}
      title={`${label}. Drag or use arrow keys; double-click to reset.`}
      onPointerDown={(event) => {
        if (event.button !== 0 || !allowed || shell.dividerDrag.value) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = { pointer: event.pointerId, start: axis(event), startValue: value, current: value };
        shell.dividerDrag.value = true;
      }}
      onPointerMove={(event) => {
        const state = drag.current;
        if (!state || state.pointer !== event.pointerId) return;
        const travel = (axis(event) - state.start) * (reversed ? -1 : 1);
        state.current = clamp(state.startValue + travel);
        onPreview(state.current);
      }}
      onPointerUp={() => {
        const state = drag.current;
        if (!state) return;
        cancel();
        if (state.current !== state.startValue) commit(state.current);
      }}
      onPointerCancel={cancel}
      onLostPointerCapture={cancel}
      onBlur={cancel}
      onDblClick={() => allowed && commit(fallback)}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && drag.current) {
          event.preventDefault();
          cancel();
          return;
        }
        if (!allowed) return;
        const big = event.shiftKey ? 50 : 10;
        const sign = reversed ? -1 : 1;
        const step: Record<string, number | undefined> =
          orientation === 'vertical' ? { ArrowLeft: -big * sign, ArrowRight: big * sign } : { ArrowUp: -big * sign, ArrowDown: big * sign };
        let next: number | undefined;
        if (event.key === 'Home') next = min;
        else if (event.key === 'End') next = max;
        else if (event.key === 'PageUp') next = value + 50;
        else if (event.key === 'PageDown') next = value - 50;
        else if (step[event.key] !== undefined) next = value + step[event.key]!;
        if (next === undefined) return;
        event.preventDefault();
        commit(next);
      }}
    />
  );
}
