import './styles.css';
import { showStep } from './shell';

window.addEventListener('DOMContentLoaded', () => {
  void showStep('signin');
});
