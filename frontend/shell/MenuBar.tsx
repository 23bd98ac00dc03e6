// The editor's menu bar: seven menus built from the command table, the
// window's drag region, the update and export buttons and the window
// buttons. Keyboard: F10 into the bar, arrows across and down, Home, End,
// Escape back to where the focus was.
import { returnFocusToStage } from './editorFocus';
import { useComputed } from '@preact/signals';
import smallLogoAddress from '../public/images/logo_s.svg';
import { applicationMenuNames, type ApplicationMenuName } from './applicationMenu';
import {
  applicationMenus,
  commandEnabled,
  commandLabel,
  commandShown,
  commandTooltip,
  editorCommand,
  runCommand,
  viewNumberEntry,
  type MenuEntry,
} from './commands';
import type { CommandContext, EditorCommand } from './editorCommand';
import { desktopUpdateState, downloadableRelease } from './desktopUpdates';
import { nextUpdateTick } from './dialogs';
import { desktopHost, dragRegionAttribute } from '../host/hostBridge';
import { commandShortcutText, formatShortcut, isApplePlatform } from './shortcuts';
import { errorMessage, reportError, stageGesture, type ShellState } from './shellState';
import { closeWindowAsking } from './windowClose';
import { WindowControls } from './WindowControls';
import { menuKeyExclusion } from './editorMode';

export const applePlatform = typeof navigator !== 'undefined' && isApplePlatform(navigator.platform);

const dragRegion = { [dragRegionAttribute]: '' };

const menuButton = (name: ApplicationMenuName): HTMLButtonElement | null =>
  document.querySelector<HTMLButtonElement>(`button[data-application-menu="${name}"]`);

function enabledItems(name: ApplicationMenuName): HTMLElement[] {
  const dropdown = document.getElementById(`application-menu-${name}`);
  if (!dropdown) return [];
  return [...dropdown.querySelectorAll<HTMLElement>('button, input, select')].filter((element) => !(element as HTMLButtonElement).disabled);
}

/** Opens a menu (or none) and, after it rendered, focuses what pick chooses. */
function openMenu(shell: ShellState, name: ApplicationMenuName | null, pick?: (items: HTMLElement[]) => HTMLElement | undefined): void {
  shell.openMenu.value = name;
  if (name === null || !pick) return;
  void nextUpdateTick().then(() => pick(enabledItems(name))?.focus());
}

let rememberedFocus: HTMLElement | null = null;

function f10Refused(shell: ShellState): boolean {
  const file = menuButton('File');
  return (
    !file ||
    file.closest('[inert]') !== null ||
    shell.dialog.value !== null ||
    shell.desktopScreen.value !== null ||
    shell.shortcutsOpen.value ||
    shell.workspacesOpen.value ||
    shell.mode.excludes(menuKeyExclusion).value ||
    shell.contextMenu.value !== null ||
    stageGesture(shell)
  );
}

/** The menu bar's keys; answers whether it handled the event. */
export function handleMenubarKey(event: KeyboardEvent, shell: ShellState): boolean {
  if (event.defaultPrevented || event.isComposing || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
  const target = event.target instanceof HTMLElement ? event.target : null;
  if (event.key === 'F10') {
    if (f10Refused(shell)) return false;
    event.preventDefault();
    const active = document.activeElement;
    if (active instanceof HTMLElement && !active.closest('nav.menubar')) rememberedFocus = active;
    shell.openMenu.value = null;
    menuButton('File')!.focus();
    return true;
  }
  const onBarButton = target?.matches('nav.menubar button') ?? false;
  if ((event.key === 'Enter' || event.key === ' ') && onBarButton) return true;
  const host = target?.closest<HTMLElement>('.menu-host');
  if (!host) return false;
  const name = host.dataset.menu as ApplicationMenuName;
  const open = shell.openMenu.value === name;
  const inDropdown = target!.closest('.dropdown') !== null;
  switch (event.key) {
    case 'Escape': {
      event.preventDefault();
      if (open) {
        shell.openMenu.value = null;
        menuButton(name)?.focus();
      } else {
        const back = rememberedFocus;
        rememberedFocus = null;
        if (back?.isConnected && back.closest('[inert]') === null) back.focus();
      }
      return true;
    }
    case 'ArrowLeft':
    case 'ArrowRight': {
      event.preventDefault();
      const index = applicationMenuNames.indexOf(name);
      const step = event.key === 'ArrowLeft' ? -1 : 1;
      const next = applicationMenuNames[(index + step + applicationMenuNames.length) % applicationMenuNames.length];
      const wasOpen = shell.openMenu.value !== null;
      menuButton(next)?.focus();
      if (wasOpen) openMenu(shell, next, inDropdown ? (items) => items[0] : undefined);
      return true;
    }
    case 'ArrowUp':
    case 'ArrowDown':
    case 'Home':
    case 'End': {
      event.preventDefault();
      if (!inDropdown) {
        if (event.key === 'Home' || event.key === 'End') {
          shell.openMenu.value = null;
          menuButton(applicationMenuNames[event.key === 'Home' ? 0 : applicationMenuNames.length - 1])?.focus();
        } else {
          openMenu(shell, name, (items) => (event.key === 'ArrowUp' ? items[items.length - 1] : items[0]));
        }
        return true;
      }
      const items = enabledItems(name);
      const at = items.indexOf(target!);
      let next: HTMLElement | undefined;
      if (event.key === 'Home') next = items[0];
      else if (event.key === 'End') next = items[items.length - 1];
      else {
        const step = event.key === 'ArrowUp' ? -1 : 1;
        next = items[(at + step + items.length) % items.length];
      }
      next?.focus();
      return true;
    }
    default:
      return false;
  }
}

function MenuItem({ command, context, host }: { command: EditorCommand; context: CommandContext; host: ApplicationMenuName }) {
  if (!commandShown(command, context)) return null;
  const shell = context.shell;
  const enabled = commandEnabled(command, context);
  const pressed = command.pressed?.(context);
  const shortcut = command.shortcut
    ? commandShortcutText(shell.shortcuts.value, command.shortcut, applePlatform)
    : command.fixedKey
      ? formatShortcut(command.fixedKey, applePlatform)
      : '';
  return (
    <button
      type="button"
      class="menu-item"
      disabled={!enabled}
      aria-pressed={pressed === undefined ? undefined : pressed ? 'true' : 'false'}
      title={commandTooltip(command, context)}
      onClick={() => {
        shell.openMenu.value = null;
        runCommand(command, { shell, origin: menuButton(host) });
        // A command that opened nothing leaves the keyboard to the stage, not to the closed menu.
        returnFocusToStage(shell, menuButton(host));
      }}
    >
      {pressed !== undefined && <span class="menu-mark" aria-hidden="true">{pressed ? '✓' : ''}</span>}
      <span class="menu-label">{commandLabel(command, context)}</span>
      {shortcut !== '' && <kbd>{shortcut}</kbd>}
    </button>
  );
}

const angleChoices: [number, string][] = [
  [0, 'Tool defaults (drawing 45° / rotation 15°)'],
  [5, '5°'],
  [10, '10°'],
  [15, '15°'],
  [30, '30°'],
  [45, '45°'],
  [90, '90°'],
];

function ViewField({ field, shell }: { field: Extract<MenuEntry, { field: string }>['field']; shell: ShellState }) {
  const view = shell.view.value;
  if (field === 'angleIncrement') {
    return (
      <label class="menu-field">
        <span>Angle increment</span>
        <select
          value={String(view.angleIncrement)}
          onChange={(event) => (shell.view.value = { ...shell.view.value, angleIncrement: Number(event.currentTarget.value) })}
        >
          {angleChoices.map(([value, text]) => (
            <option key={value} value={String(value)}>{text}</option>
          ))}
        </select>
      </label>
    );
  }
  const entry = {
    gridWidth: { label: 'Grid width', fallback: 20, max: 1000 },
    gridHeight: { label: 'Grid height', fallback: 20, max: 1000 },
    snapDistance: { label: 'Snap distance (px)', fallback: 6, max: 32 },
  }[field];
  return (
    <label class="menu-field">
      <span>{entry.label}</span>
      <input
        type="number"
        min={1}
        max={entry.max}
        value={view[field]}
        onChange={(event) => {
          const value = viewNumberEntry(event.currentTarget.value, entry.fallback, entry.max);
          event.currentTarget.value = String(value);
          shell.view.value = { ...shell.view.value, [field]: value };
        }}
      />
    </label>
  );
}

type CommandEntry = Extract<MenuEntry, { command: string }>;

const isPanelEntry = (entry: MenuEntry): entry is CommandEntry => 'command' in entry && entry.command.startsWith('panel:');

/** The menu's entries with each run of panel items gathered into one block, laid out in columns so the menu fits a short window. */
function menuSections(entries: readonly MenuEntry[]): (MenuEntry | CommandEntry[])[] {
  const sections: (MenuEntry | CommandEntry[])[] = [];
  for (const entry of entries) {
    const last = sections[sections.length - 1];
    if (!isPanelEntry(entry)) sections.push(entry);
    else if (Array.isArray(last)) last.push(entry);
    else sections.push([entry]);
  }
  return sections;
}

const entryKey = (entry: MenuEntry, index: number) => ('separator' in entry ? `separator-${index}` : 'field' in entry ? entry.field : entry.command);

function MenuEntryView({ entry, shell, context, host }: { entry: MenuEntry; shell: ShellState; context: CommandContext; host: ApplicationMenuName }) {
  if ('separator' in entry) return <hr />;
  if ('field' in entry) return <ViewField field={entry.field} shell={shell} />;
  return <MenuItem command={editorCommand(entry.command)} context={context} host={host} />;
}

function MenuHost({ name, shell, inert }: { name: ApplicationMenuName; shell: ShellState; inert: boolean }) {
  const open = shell.openMenu.value === name;
  const context: CommandContext = { shell, origin: null };
  return (
    <div
      class="menu-host"
      data-menu={name}
      inert={inert}
      onFocusOut={(event) => {
        const next = event.relatedTarget as Node | null;
        if (shell.openMenu.value === name && next !== null && !event.currentTarget.contains(next)) shell.openMenu.value = null;
      }}
    >
      <button
        type="button"
        class={open ? 'menu-button active' : 'menu-button'}
        data-application-menu={name}
        data-help-menu={name === 'Help' ? '' : undefined}
        data-workspace-menu={name === 'Window' ? '' : undefined}
        aria-expanded={open ? 'true' : 'false'}
        aria-controls={open ? `application-menu-${name}` : undefined}
        onClick={(event) => {
          if (open) {
            shell.openMenu.value = null;
            return;
          }
          shell.contextMenu.value = null;
          openMenu(shell, name, event.detail === 0 ? (items) => items[0] : undefined);
        }}
      >
        {name}
      </button>
      {open && (
        <div id={`application-menu-${name}`} class={name === 'Window' ? 'dropdown window-menu' : 'dropdown'}>
          {menuSections(applicationMenus[name]).map((section, index) =>
            Array.isArray(section) ? (
              <div key={`panels-${index}`} class="menu-panel-columns" role="group" aria-label="Panels">
                {section.map((entry) => (
                  <MenuItem key={entry.command} command={editorCommand(entry.command)} context={context} host={name} />
                ))}
              </div>
            ) : (
              <MenuEntryView key={entryKey(section, index)} entry={section} shell={shell} context={context} host={name} />
            ),
          )}
        </div>
      )}
    </div>
  );
}

export function MenuBar({ shell }: { shell: ShellState }) {
  const release = useComputed(() => downloadableRelease(desktopUpdateState.value));
  const publish = editorCommand('publish');
  const context: CommandContext = { shell, origin: null };
  const symbolWorkspace = shell.mode.session('symbolWorkspace').value;
  return (
    <nav class={desktopHost ? 'menubar desktop-menubar' : 'menubar'} aria-label="Application menu" inert={!desktopHost && symbolWorkspace}>
      <span class="brand" role="img" aria-label="Tavrin Animator">
        <img src={smallLogoAddress} alt="" />
        <span>TAVRIN</span>
      </span>
      {applicationMenuNames.map((name) => (
        <MenuHost key={name} name={name} shell={shell} inert={desktopHost && symbolWorkspace} />
      ))}
      {desktopHost && <div class="drag-region" aria-hidden="true" {...dragRegion} />}
      {desktopHost && release.value && (
        <button
          type="button"
          class="update-available"
          data-update-available=""
          inert={symbolWorkspace}
          onClick={(event) => runCommand(editorCommand('openUpdate'), { shell, origin: event.currentTarget })}
        >
          Update Available
        </button>
      )}
      <button
        type="button"
        class="publish"
        inert={desktopHost && symbolWorkspace}
        disabled={!commandEnabled(publish, context)}
        title={commandTooltip(publish, context)}
        aria-disabled={shell.mode.drawingShown.value ? 'true' : undefined}
        onClick={(event) => runCommand(publish, { shell, origin: event.currentTarget })}
      >
        <span aria-hidden="true">↗</span> Export
      </button>
      {desktopHost && (
        <WindowControls
          onError={(failure) => reportError(shell, errorMessage(failure, 'The window command failed.'))}
          onClose={() => void closeWindowAsking(shell)}
        />
      )}
    </nav>
  );
}
