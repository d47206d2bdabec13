import { getBridge } from './bridge';
import { openStore } from './frame/storage';
import './styles.css';

// The transport is chosen once, before anything can call or listen.
getBridge();

// The kept work is asked for before the rest of the page has loaded, so the program reads
// it while the page's code is fetched and compiled; the page is drawn once both are done.
void Promise.all([openStore(), import('./startPage')]).then(([, { startPage }]) => startPage(document.getElementById('root')!));
