/** The editor's menus, in the order the menu bar shows them. */
export const applicationMenuNames = ['File', 'Edit', 'View', 'Insert', 'Control', 'Window', 'Help'] as const;

export type ApplicationMenuName = (typeof applicationMenuNames)[number];
