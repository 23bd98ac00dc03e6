// A folded section of a live tween dialog: its summary is always there, its
// body is built the first time the section opens and then kept. The folded
// bodies are most of these dialogs' controls, and building them before the
// dialog's first paint would delay every opening for settings that most
// openings never show.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

export function FoldedDetails({ class: className, summary, children }: { class: string; summary: ComponentChildren; children: ComponentChildren }) {
  const [built, setBuilt] = useState(false);
  return (
    <details
      class={className}
      onToggle={(event) => {
        if ((event.currentTarget as HTMLDetailsElement).open) setBuilt(true);
      }}
    >
      {/* The click on the summary comes before the section opens: the body is built in time for the paint that shows it open. */}
      <summary onClick={() => setBuilt(true)}>{summary}</summary>
      {built && children}
    </details>
  );
}
