// What the end-to-end tests put into the simulated machine, and where they
// read the switches back.
export const CLIPBOARD = 'HKCU\\Software\\Microsoft\\Clipboard';
export const POLICY = 'HKCU\\Software\\Policies\\Microsoft\\Windows\\System';
export const TOASTS = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings';

export const dword = (data) => ({ type: 'REG_DWORD', data });
export const vmms = (machine) => machine.services.find((service) => service.name === 'vmms');

// A Hyper-V host with a guest running, its management service with it.
export function runHyperVGuest(machine) {
  machine.hyperv = { module_available: true, vms: [{ name: 'Win11 lab', state: 'Running' }] };
  machine.services.push({
    name: 'vmms',
    display_name: 'Hyper-V Virtual Machine Management',
    path_name: 'C:\\Windows\\system32\\vmms.exe',
    state: 'Running',
  });
}
