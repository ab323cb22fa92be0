import { createApp } from 'vue';
import App from './App.vue';
import { getCurrentWindow, installLinkOpener } from './host';

installLinkOpener();
createApp(App).mount('#app');
// The window starts hidden; it shows once the page has mounted.
const win = getCurrentWindow();
win
  .show()
  .then(() => win.setFocus())
  .then(() => console.info('tavro: window shown'))
  .catch((e) => console.error('cannot show the window', e));
