# Stand-ins for the cmdlets that exist only on Windows (and for Get-Item and
# Get-Process, whose Linux answers say nothing of a Windows machine). Each
# hands the client's script the objects the real cmdlet would give for the
# simulated machine in $script:Machine, the machine file the fake tools read,
# and nothing more: the scripts' own logic, which is what is checked, runs
# unchanged. Functions come before cmdlets when PowerShell resolves a name.

# Commands a script may use when it is run here; any other makes the run refuse.
$HarmlessCommands = @('ForEach-Object', 'Where-Object', 'Select-Object', 'Write-Output', 'Out-Null', 'New-Object')
$StandInCommands = @('Get-CimInstance', 'Get-AuthenticodeSignature', 'Get-Item', 'Get-Process',
                     'Get-PnpDevice', 'Get-PnpDeviceProperty', 'Get-VM')

function Get-MachineValue($Object, [string]$Name, $Default = $null) {
    if ($null -eq $Object) { return $Default }
    $property = $Object.PSObject.Properties[$Name]
    if ($null -eq $property -or $null -eq $property.Value) { return $Default }
    $property.Value
}

function Get-MachineList([string]$Name) { @(Get-MachineValue $script:Machine $Name @()) }

# The machine's key for a Windows path: lower case, "/" read as "\".
function Get-PathKey([string]$Path) { $Path.ToLowerInvariant().Replace('/', '\') }

# A file entry, else a process running from the path: the fake tools' order.
function Find-FileEntry([string]$Path) {
    $key = Get-PathKey $Path
    foreach ($list in 'files', 'processes') {
        foreach ($entry in Get-MachineList $list) {
            if ((Get-PathKey (Get-MachineValue $entry 'path' '')) -eq $key) { return $entry }
        }
    }
}

function Get-FileFact([string]$Path, [string]$Name) {
    $key = Get-PathKey $Path
    foreach ($list in 'files', 'processes') {
        foreach ($entry in Get-MachineList $list) {
            if ((Get-PathKey (Get-MachineValue $entry 'path' '')) -ne $key) { continue }
            $fact = Get-MachineValue $entry $Name
            if ($null -ne $fact) { return $fact }
        }
    }
}

# A cmdlet the machine makes fail ("failing_cmdlets": name to error text)
# writes that error instead of its objects, as one whose service is stopped.
function Test-CmdletFails([string]$Name) {
    $failure = Get-MachineValue (Get-MachineValue $script:Machine 'failing_cmdlets') $Name
    if ($null -eq $failure) { return $false }
    Write-Error -Message "$failure" -Category NotSpecified
    $true
}

function Get-CimInstance {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string]$ClassName, [string]$Filter)
    if (Test-CmdletFails 'Get-CimInstance') { return }
    $computer = Get-MachineValue $script:Machine 'computer'
    switch ($ClassName) {
        'Win32_Service' {
            if ($Filter -ne "State='Running'") { throw "stand-in: unknown filter $Filter" }
            foreach ($service in Get-MachineList 'services') {
                if ((Get-MachineValue $service 'state' '') -ne 'Running') { continue }
                [pscustomobject]@{
                    Name = Get-MachineValue $service 'name' ''
                    DisplayName = Get-MachineValue $service 'display_name' ''
                    PathName = Get-MachineValue $service 'path_name'
                }
            }
        }
        'Win32_SystemEnclosure' { [pscustomobject]@{ ChassisTypes = @(Get-MachineValue $computer 'chassis_types' @()) } }
        'Win32_ComputerSystem' {
            [pscustomobject]@{ Model = Get-MachineValue $computer 'model' ''; Manufacturer = Get-MachineValue $computer 'manufacturer' '' }
        }
        'Win32_BIOS' { [pscustomobject]@{ SerialNumber = Get-MachineValue $computer 'bios_serial' '' } }
        'Win32_PnPEntity' {
            foreach ($device in Get-MachineList 'pnp_devices') {
                if ((Get-MachineValue $device 'present' $true) -eq $false) { continue }
                [pscustomobject]@{ PNPClass = Get-MachineValue $device 'class' ''; Name = Get-MachineValue $device 'friendly_name' }
            }
        }
        default { throw "stand-in: unknown class $ClassName" }
    }
}

# A path given as -FilePath is a wildcard pattern, as the real cmdlet reads it.
function Get-AuthenticodeSignature {
    [CmdletBinding(DefaultParameterSetName = 'ByPath')]
    param([Parameter(Position = 0, ParameterSetName = 'ByPath')][string[]]$FilePath,
          [Parameter(ParameterSetName = 'ByLiteralPath')][string[]]$LiteralPath)
    $paths = if ($PSCmdlet.ParameterSetName -eq 'ByLiteralPath') { $LiteralPath } else {
        foreach ($pattern in $FilePath) {
            $wildcard = [System.Management.Automation.WildcardPattern]::new($pattern, 'IgnoreCase')
            foreach ($entry in Get-MachineList 'files') {
                $path = Get-MachineValue $entry 'path' ''
                if ($wildcard.IsMatch($path)) { $path }
            }
        }
    }
    foreach ($path in $paths) {
        if ($null -eq (Find-FileEntry $path)) { Write-Error "Cannot find path '$path' because it does not exist."; continue }
        $signature = Get-FileFact $path 'signature'
        $status = Get-MachineValue $signature 'status' 'NotSigned'
        $subject = Get-MachineValue $signature 'subject'
        [pscustomobject]@{
            Status = $status
            Path = $path
            SignerCertificate = if ($null -ne $subject) { [pscustomobject]@{ Subject = $subject } } else { $null }
        }
    }
}

function Get-Item {
    [CmdletBinding()]
    param([string]$LiteralPath)
    $entry = Find-FileEntry $LiteralPath
    if ($null -eq $entry -or (Get-MachineValue $entry 'denied' $false) -eq $true) {
        Write-Error "Cannot find path '$LiteralPath' because it does not exist."
        return
    }
    [pscustomobject]@{
        VersionInfo = [pscustomobject]@{
            OriginalFilename = Get-FileFact $LiteralPath 'original_filename'
            InternalName = Get-FileFact $LiteralPath 'internal_name'
        }
    }
}

function Get-Process {
    [CmdletBinding()]
    param()
    if (Test-CmdletFails 'Get-Process') { return }
    foreach ($process in Get-MachineList 'processes') {
        $name = Get-MachineValue $process 'name' ''
        $title = Get-MachineValue $process 'main_window_title' ''
        [pscustomobject]@{
            Id = Get-MachineValue $process 'pid' 0
            ProcessName = if ($name.ToLowerInvariant().EndsWith('.exe')) { $name.Substring(0, $name.Length - 4) } else { $name }
            MainWindowHandle = if ($title) { 1 } else { 0 }
            MainWindowTitle = $title
            # Windows PowerShell reads no path of an elevated process for a caller that is not.
            Path = if ((Get-MachineValue $process 'elevated' $false) -eq $true) { $null } else { Get-MachineValue $process 'path' }
        }
    }
}

function Test-PresentAndWorking($Device) {
    (Get-MachineValue $Device 'present' $true) -ne $false -and (Get-MachineValue $Device 'status' 'OK') -ceq 'OK'
}

function Get-PnpDevice {
    [CmdletBinding()]
    param([string]$Class, [switch]$PresentOnly, [string]$Status)
    if (-not $PresentOnly -or $Status -ne 'OK') { throw 'stand-in: only present, working devices are known' }
    if (Test-CmdletFails 'Get-PnpDevice') { return }
    $found = 0
    foreach ($device in Get-MachineList 'pnp_devices') {
        if (-not (Test-PresentAndWorking $device)) { continue }
        $deviceClass = Get-MachineValue $device 'class' ''
        if ($Class -and $deviceClass -ne $Class) { continue }
        $found += 1
        [pscustomobject]@{
            InstanceId = Get-MachineValue $device 'instance_id' ''
            Class = $deviceClass
            FriendlyName = Get-MachineValue $device 'friendly_name'
        }
    }
    # The real cmdlet's query by class reports that nothing matched.
    if ($Class -and $found -eq 0) {
        Write-Error -Message "No matching Win32_PnPEntity objects found by CIM query for instances of the ROOT\cimv2\Win32_PnPEntity class on the  CIM server: SELECT * FROM Win32_PnPEntity  WHERE ((PNPClass LIKE '$Class')). Verify query parameters and retry." -Category ObjectNotFound
    }
}

function Get-PnpDeviceProperty {
    [CmdletBinding()]
    param([string]$InstanceId, [string]$KeyName)
    if ($KeyName -ne 'DEVPKEY_Device_Parent') { throw "stand-in: unknown key $KeyName" }
    foreach ($device in Get-MachineList 'pnp_devices') {
        if ((Get-MachineValue $device 'instance_id' '') -eq $InstanceId) {
            return [pscustomobject]@{ KeyName = $KeyName; Data = Get-MachineValue $device 'parent' '' }
        }
    }
    Write-Error "stand-in: no device $InstanceId"
}

# Get-VM needs the Hyper-V service; while it is not running the cmdlet fails.
function Get-VM {
    [CmdletBinding()]
    param()
    $hyperv = Get-MachineValue $script:Machine 'hyperv'
    if ((Get-MachineValue $hyperv 'module_available' $false) -ne $true) { throw 'stand-in: the Hyper-V module is not on this machine' }
    $vmms = Get-MachineList 'services' | Where-Object { (Get-MachineValue $_ 'name' '') -eq 'vmms' } | Select-Object -First 1
    if ($null -eq $vmms -or (Get-MachineValue $vmms 'state' '') -ne 'Running') { Write-Error 'stand-in: the Hyper-V service is not running'; return }
    foreach ($vm in @(Get-MachineValue $hyperv 'vms' @())) { [pscustomobject]@{ Name = Get-MachineValue $vm 'name' ''; State = Get-MachineValue $vm 'state' '' } }
}
