// Boot, the same in every window: the application with its stores and router, the error
// handlers, no browser context menu, then the mount.
import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { createAppRouter } from './router';
import { currentLabel, installLinkOpener } from './host';
import { requestStartupSongs } from './services/startupSongs';
import { showFatalError } from './fatalErrorPage';
import { isBenignWindowError } from './logic/fatalError';
import './styles.css';

const app = createApp(App);
const router = createAppRouter();
app.use(createPinia());
app.use(router);
app.config.errorHandler = (error, _instance, info) => showFatalError(`前端运行错误: ${info}`, error);
document.addEventListener('contextmenu', (e) => e.preventDefault());
window.addEventListener('error', (e) => {
  if (!isBenignWindowError(e.error, e.message)) showFatalError('窗口脚本错误', e.error ?? e.message);
});
window.addEventListener('unhandledrejection', (e) => showFatalError('未处理的异步错误', e.reason));
installLinkOpener();
// Only the main shell holds the library.
if (!['mini-player', 'desktop-lyrics'].includes(currentLabel())) requestStartupSongs();

router
  .isReady()
  .catch(() => undefined)
  .then(() => {
    try {
      app.mount('#app');
    } catch (e) {
      showFatalError('应用挂载失败', e);
    }
  });
