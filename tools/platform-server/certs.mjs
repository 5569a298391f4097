// A test CA and a server certificate for localhost and 127.0.0.1, made with
// the openssl command line the first time they are needed (and again when
// they are about to expire). Nothing here is fit for anything but tests.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const DAYS = '30';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function stillValid(certFile) {
  try {
    openssl(['x509', '-checkend', String(24 * 3600), '-noout', '-in', certFile]);
    return true;
  } catch {
    return false;
  }
}

/** Answers {caFile, certFile, keyFile, cert, key} in `dir`, making them when needed. */
export function ensureCertificates(dir) {
  mkdirSync(dir, { recursive: true });
  const caFile = join(dir, 'ca.pem');
  const certFile = join(dir, 'server.pem');
  const keyFile = join(dir, 'server.key');
  if (!(existsSync(caFile) && existsSync(keyFile) && existsSync(certFile) && stillValid(certFile))) {
    const work = mkdtempSync(join(dir, 'making-'));
    try {
      openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', DAYS,
        '-subj', '/CN=Orlix stand-in platform test CA',
        '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], work);
      openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr',
        '-subj', '/CN=localhost'], work);
      writeFileSync(join(work, 'server.ext'),
        'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' +
          'keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n');
      openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
        '-out', 'server.pem', '-days', DAYS, '-extfile', 'server.ext'], work);
      // The CA goes last: a client that sees it finds the server's pair in place.
      for (const name of ['ca.key', 'server.key', 'server.pem', 'ca.pem']) renameSync(join(work, name), join(dir, name));
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }
  return { caFile, certFile, keyFile, cert: readFileSync(certFile), key: readFileSync(keyFile) };
}
