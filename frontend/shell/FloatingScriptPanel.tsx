// The script editor of one script session in a window of its own. The
// editor itself arrives with scripting; until then the window says so.
export interface FloatingScriptPanelProps {
  /** The script session this window belongs to. */
  session: string;
}

export function FloatingScriptPanel({ session }: FloatingScriptPanelProps) {
  return (
    <section class="floating-script-panel" data-script-session={session} aria-label="Script Editor">
      <h1>Script Editor</h1>
      <p>The script editor is not available in this build yet.</p>
    </section>
  );
}
