// The pointer and keyboard of Test Movie: which button is hovered, pressed
// and focused, which pointer or key holds the press, and how many
// activations were counted. Pure state: the dialog feeds it events with the
// button under the pointer and the buttons of the frame shown.
import type { ButtonEntry, ButtonToken } from './buttonSamplers';

export const TEST_MOVIE_BUTTON_HELP =
  'Focus the canvas; Left/Right selects a button, Space/Enter activates. Movies inside button poses run independently; changing the mapped frame restarts them.';

const shapeText = (entry: ButtonEntry): string => JSON.stringify(entry.shape);

export class TestMovieInput {
  hover: ButtonToken | null = null;
  pressed: ButtonToken | null = null;
  focused: ButtonToken | null = null;
  activations = 0;
  /** The pointer that holds the press, if a pointer does. */
  pointer: number | null = null;
  /** The key (" " or "Enter") that holds the press, if a key does. */
  key: string | null = null;
  private buttons: readonly ButtonEntry[] = [];
  private shapes = new Map<ButtonToken, string>();

  /** Forgets everything but the activation count's owner decides to keep: used on opening. */
  clear(): void {
    this.hover = this.pressed = this.focused = null;
    this.pointer = null;
    this.key = null;
    this.activations = 0;
    this.buttons = [];
    this.shapes = new Map();
  }

  /** The pressed button shown as Down: only while the pointer is over it or a key holds it. */
  shownPressed(): ButtonToken | null {
    if (this.pressed === null) return null;
    return this.key !== null || this.hover === this.pressed ? this.pressed : null;
  }

  /** Ends any press (cancel, lost capture, blur, closing). */
  release(): void {
    this.pressed = null;
    this.pointer = null;
    this.key = null;
  }

  /** A press of a pointer on `picked`; answers true when the pointer is to be captured. */
  pointerDown(pointer: number, primary: boolean, picked: ButtonEntry | undefined): boolean {
    if (!primary || picked === undefined || this.pressed !== null) return false;
    this.hover = this.focused = this.pressed = picked.token;
    this.pointer = pointer;
    return true;
  }

  pointerMove(pointer: number, picked: ButtonEntry | undefined): void {
    if (this.pressed !== null && this.pointer !== null && pointer !== this.pointer) return;
    this.hover = picked?.token ?? null;
  }

  /** Release of a pointer: the capturing one over the pressed button activates it. */
  pointerUp(pointer: number, picked: ButtonEntry | undefined): void {
    if (this.pointer === null || pointer !== this.pointer) return;
    if (picked !== undefined && picked.token === this.pressed) this.activations += 1;
    this.hover = picked?.token ?? null;
    this.release();
  }

  pointerLeave(): void {
    this.hover = null;
  }

  /** Answers whether the key was handled (it then does not reach the editor). */
  keyDown(key: string, repeat: boolean): boolean {
    const buttons = this.buttons;
    if (buttons.length === 0) return false;
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      const at = Math.max(0, buttons.findIndex((entry) => entry.token === this.focused));
      const step = key === 'ArrowLeft' ? -1 : 1;
      this.focused = buttons[(at + step + buttons.length) % buttons.length].token;
      return true;
    }
    if (key !== ' ' && key !== 'Enter') return false;
    if (repeat || this.pointer !== null || this.key !== null) return true;
    const target = buttons.find((entry) => entry.token === this.focused) ?? buttons[0];
    this.focused = this.pressed = target.token;
    this.key = key;
    return true;
  }

  keyUp(key: string): boolean {
    if (this.key === null || key !== this.key) return false;
    if (this.pressed !== null && this.buttons.some((entry) => entry.token === this.pressed)) this.activations += 1;
    this.release();
    return true;
  }

  /**
   * The buttons of the frame now shown, with the tokens whose lifetime
   * restarted: a pressed button that restarted, vanished or changed shape
   * releases the press; a hover on a restarted or vanished button clears;
   * the focus moves to the first button when its button vanished.
   */
  update(buttons: readonly ButtonEntry[], restarted: readonly ButtonToken[] = []): void {
    const shapes = new Map(buttons.map((entry) => [entry.token, shapeText(entry)]));
    const again = new Set(restarted);
    if (this.pressed !== null) {
      const now = shapes.get(this.pressed);
      if (now === undefined || now !== this.shapes.get(this.pressed) || again.has(this.pressed)) this.release();
    }
    if (this.hover !== null && (!shapes.has(this.hover) || again.has(this.hover))) this.hover = null;
    if (this.focused !== null && !shapes.has(this.focused)) this.focused = buttons[0]?.token ?? null;
    this.buttons = buttons;
    this.shapes = shapes;
  }

  /** The buttons of the frame shown, bottom to top. */
  shown(): readonly ButtonEntry[] {
    return this.buttons;
  }

  /** The name of the focused button, or "None". */
  focusedName(): string {
    return this.buttons.find((entry) => entry.token === this.focused)?.name ?? 'None';
  }

  /** The dialog's line about buttons. */
  status(): string {
    return `Button test: ${this.focusedName()} · Activations: ${this.activations}. ${TEST_MOVIE_BUTTON_HELP}`;
  }
}
