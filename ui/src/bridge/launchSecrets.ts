// The browser host gives the page its secrets in the launch address's fragment: a browser
// never sends a fragment to any server, and no page of another origin (another port on
// 127.0.0.1 included) can read it. They leave the address bar at once; this tab's session
// storage, which belongs to this origin alone, keeps them so that a reload still works.

export interface LaunchSecrets {
  /** Sent as a header with every call and on the event stream. */
  token: string;
  /** Carried by picture addresses, which cannot send a header; opens the file route only. */
  fileKey: string;
}

export const SECRETS_KEY = 'quillo-thumbnail/launch/v1';

type Host = Pick<Window, 'location' | 'history' | 'sessionStorage'>;

function fromFragment(hash: string): LaunchSecrets | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const token = params.get('token') ?? '';
  const fileKey = params.get('key') ?? '';
  return token && fileKey ? { token, fileKey } : null;
}

function fromStore(storage: Storage): LaunchSecrets | null {
  try {
    const stored = JSON.parse(storage.getItem(SECRETS_KEY) ?? 'null') as Partial<LaunchSecrets> | null;
    if (typeof stored?.token === 'string' && typeof stored.fileKey === 'string') {
      return { token: stored.token, fileKey: stored.fileKey };
    }
  } catch {
    // An unreadable record is as good as none.
  }
  return null;
}

/** The secrets of this run; empty texts when the page was opened without them. */
export function takeLaunchSecrets(win: Host): LaunchSecrets {
  const given = fromFragment(win.location.hash);
  if (!given) return fromStore(win.sessionStorage) ?? { token: '', fileKey: '' };
  win.history.replaceState(win.history.state, '', win.location.pathname + win.location.search);
  try {
    win.sessionStorage.setItem(SECRETS_KEY, JSON.stringify(given));
  } catch {
    // Without storage the page still works until it is reloaded.
  }
  return given;
}
